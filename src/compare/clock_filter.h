#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "compare/comparison_types.h"

namespace kestrave {

// How many of a server's newest samples the clock filter looks at (RFC 5905 §10).
inline constexpr std::size_t CLOCK_FILTER_SAMPLES = 8;

// The sample the clock filter picks and the spread of the samples it looked at.
struct FilteredClock {
  ComparisonSample picked{};
  double jitter_s = 0;  // standard deviation of the offsets; 0 for a single sample
};

// RFC 5905 §10: of the newest CLOCK_FILTER_SAMPLES samples among the newest
// `usable` of `samples` (oldest first; the older ones belong to earlier runs),
// the one with the smallest delay, the newest of equals: its delay is the least
// spoilt by queueing, so its offset is the most trustworthy. Empty when there is
// no usable sample.
std::optional<FilteredClock> clock_filter(const std::deque<ComparisonSample>& samples,
                                          std::size_t usable);

}  // namespace kestrave
