#include "compare_page/card_grid.h"

#include <algorithm>
#include <cmath>

namespace kestrave {

CardColumns card_columns(float width, float min_width, float gap) {
  const int count =
      std::max(1, static_cast<int>(std::floor((width + gap) / std::max(min_width + gap, 1.0f))));
  const float shared = (width - gap * static_cast<float>(count - 1)) / static_cast<float>(count);
  return {count, std::max(shared, min_width)};
}

float cards_height(std::span<const int> lines, int columns, float line_height, float padding,
                   float gap) {
  if (lines.empty() || columns < 1) return 0;
  float total = 0;
  for (std::size_t first = 0; first < lines.size(); first += static_cast<std::size_t>(columns)) {
    const auto row =
        lines.subspan(first, std::min(lines.size() - first, static_cast<std::size_t>(columns)));
    const int most = *std::max_element(row.begin(), row.end());
    total += static_cast<float>(most) * line_height + 2 * padding + (first > 0 ? gap : 0);
  }
  return total;
}

}  // namespace kestrave
