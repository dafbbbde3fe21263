#pragma once

// Integer arithmetic on time counts: division that rounds towards minus infinity
// (instants before 1970 and before midnight) and sums that stop at the ends of
// the range instead of wrapping.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrave {

// Wide enough for any difference or sum of two nanosecond counts.
__extension__ typedef __int128 int128_t;

inline constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;

// Floor division and the matching non-negative remainder, for b > 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  return a - floor_div(a, b) * b;
}

// `v` brought within the 64-bit range.
constexpr std::int64_t saturate_to_i64(int128_t v) {
  return static_cast<std::int64_t>(std::clamp<int128_t>(v, std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()));
}

constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  return saturate_to_i64(int128_t{a} + b);
}

}  // namespace kestrave
