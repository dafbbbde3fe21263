#include "compare/clock_filter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "compare/clock_tracking.h"
#include "compare/reply_sanity.h"

namespace kestrave {

std::optional<FilteredClock> clock_filter(const std::deque<ComparisonSample>& samples,
                                          std::size_t usable, double drift) {
  std::array<const ComparisonSample*, CLOCK_FILTER_SAMPLES> window{};
  std::size_t n = 0;
  const std::size_t run = std::min(samples.size(), usable);
  for (auto it = samples.rbegin();
       it != samples.rbegin() + static_cast<std::ptrdiff_t>(run) && n < CLOCK_FILTER_SAMPLES;
       ++it) {
    if (reply_is_sane(*it)) window[n++] = &*it;
  }
  if (n == 0) return std::nullopt;
  const auto age = [newest = window[0]->received](const ComparisonSample* s) {
    return std::max(0.0, std::chrono::duration<double>(newest - s->received).count());
  };
  // Each offset as it would read now: the drift since moved out of the spread.
  const auto detrended = [&](const ComparisonSample* s) { return s->offset_s + drift * age(s); };
  // Newest first: an older sample replaces the pick only when nearer.
  const auto distance = [&](const ComparisonSample* s) {
    return std::max(s->delay_s, 0.0) / 2 + FREQUENCY_TOLERANCE * age(s);
  };
  const ComparisonSample* picked = window[0];
  double picked_distance = distance(picked);
  double mean = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (const double d = distance(window[i]); d < picked_distance) {
      picked = window[i];
      picked_distance = d;
    }
    mean += detrended(window[i]);
  }
  mean /= static_cast<double>(n);
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    squares += (detrended(window[i]) - mean) * (detrended(window[i]) - mean);
  }
  // The sample standard deviation, as the statistics table gives the jitter.
  const double jitter = n < 2 ? 0 : std::sqrt(squares / static_cast<double>(n - 1));
  return FilteredClock{*picked, jitter, root_distance_s(*picked, jitter)};
}

double sample_precision_s(const ComparisonSample& s) {
  return std::ldexp(1.0, s.server.precision) + s.local_precision_s;
}

double root_distance_s(const ComparisonSample& s, double jitter_s) {
  return std::max(MIN_ROOT_DISTANCE_S, std::max(s.delay_s, 0.0) / 2 + s.server.root_delay_s / 2 +
                                           s.server.root_dispersion_s + sample_precision_s(s) +
                                           jitter_s);
}

}  // namespace kestrave
