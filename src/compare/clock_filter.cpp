#include "compare/clock_filter.h"

#include <algorithm>
#include <cmath>

namespace kestrave {

std::optional<FilteredClock> clock_filter(const std::deque<ComparisonSample>& samples,
                                          std::size_t usable) {
  const std::size_t n = std::min({samples.size(), usable, CLOCK_FILTER_SAMPLES});
  if (n == 0) return std::nullopt;
  const auto first = samples.end() - static_cast<std::ptrdiff_t>(n);
  auto picked = first;
  double mean = 0;
  for (auto it = first; it != samples.end(); ++it) {
    if (it->delay_s <= picked->delay_s) picked = it;
    mean += it->offset_s;
  }
  mean /= static_cast<double>(n);
  double squares = 0;
  for (auto it = first; it != samples.end(); ++it) {
    squares += (it->offset_s - mean) * (it->offset_s - mean);
  }
  // The sample standard deviation, as the statistics table gives the jitter.
  const double jitter = n < 2 ? 0 : std::sqrt(squares / static_cast<double>(n - 1));
  return FilteredClock{*picked, jitter};
}

}  // namespace kestrave
