#include "time/duration_text.h"

namespace kestrave {

std::string duration_text(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const auto two_units = [](std::int64_t big, const char* big_unit, std::int64_t small,
                            const char* small_unit) {
    std::string text = std::to_string(big) + " " + big_unit;
    if (small != 0) text += " " + std::to_string(small) + " " + small_unit;
    return text;
  };
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return two_units(seconds / 60, "min", seconds % 60, "s");
  return two_units(seconds / 3600, "h", seconds % 3600 / 60, "min");
}

}  // namespace kestrave
