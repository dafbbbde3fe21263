#pragma once

#include <deque>
#include <optional>

#include "compare/clock_tracking.h"
#include "compare/comparison_types.h"
#include "time/clocks.h"

namespace kestrave {

// What the clock keeps of the server it follows: its recent good replies, from
// which the clock filter picks the best, and the tracker fed with each new pick,
// which follows the offset between synchronisations. Pure: fed replies and the
// monotonic moments they arrived.
class ServerTrack {
 public:
  // Forgets every reply and the drift: a new server, or a step of this
  // computer's clock.
  void restart();

  // Takes a reply that arrived at monotonic second `at_s`. A reply that fails the
  // sanity checks, or gives no finite offset, is not kept: false.
  bool add(const ComparisonSample& reply, double at_s);

  std::optional<TrackedClock> clock() const { return tracker_.clock(); }
  // The clock filter's pick of the replies kept, with its λ; empty before any.
  const std::optional<ComparisonSample>& picked() const { return picked_; }

 private:
  std::deque<ComparisonSample> replies_;  // oldest first, at most the filter's window
  std::deque<double> arrivals_s_;         // of each reply, monotonic seconds
  std::optional<ComparisonSample> picked_;
  ClockTracker tracker_;
};

}  // namespace kestrave
