#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "compare/comparison_types.h"

namespace kestrave {

// How many of a server's newest samples the clock filter looks at (RFC 5905 §10).
inline constexpr std::size_t CLOCK_FILTER_SAMPLES = 8;

// The sample the clock filter picks, the spread of the samples it looked at and
// the root distance that makes of the pick.
struct FilteredClock {
  ComparisonSample picked{};
  double jitter_s = 0;  // standard deviation of the offsets; 0 for a single sample
  double root_distance_s = 0;
};

// RFC 5905 §10: of the newest CLOCK_FILTER_SAMPLES sane samples (reply_is_sane)
// among the newest `usable` of `samples` (oldest first; the older ones belong to
// earlier runs), the one with the smallest distance, the newest of equals: half
// its delay, the least spoilt by queueing, plus Φ times its age (its dispersion's
// growth since, counted from the newest sample's arrival), so that an old sample
// gives way to a newer one of a little more delay as the clocks drift apart. A
// reply that fails the sanity checks takes no place in the window, as the RFC
// discards it before the filter. Empty when there is no such sample. `drift`
// (seconds of offset a second, where known) is taken out of the offsets before
// their spread is measured, so that a clock's known drift between samples minutes
// apart does not count as jitter.
std::optional<FilteredClock> clock_filter(const std::deque<ComparisonSample>& samples,
                                          std::size_t usable, double drift = 0);

// Both clocks' precision for one sample (RFC 5905 §8's ε without the Φ·δ term,
// which is under a ten-thousandth of the delay): the server's precision field
// and this computer's clock-reading precision.
double sample_precision_s(const ComparisonSample& sample);

// The least root distance a server is given, as ntpd's "tos mindist" (1 ms by
// default): on a fast network a server's λ can be a few microseconds, less than
// the asymmetry of its path, so that honest servers' offsets would lie outside
// one another's intervals and the selection would call them falsetickers.
inline constexpr double MIN_ROOT_DISTANCE_S = 0.001;

// The root distance λ of a sample with the jitter of its filter window (RFC 5905
// §11.2): (delay + root delay)/2 + root dispersion + ε + jitter, at least
// MIN_ROOT_DISTANCE_S. RFC 5905 §10 keeps the delay from going below zero (a
// clock step during the exchange can make it so); a negative one would narrow
// the interval.
double root_distance_s(const ComparisonSample& sample, double jitter_s);

}  // namespace kestrave
