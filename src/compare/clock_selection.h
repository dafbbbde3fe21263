#pragma once

#include <cstddef>
#include <span>

namespace kestrave {

// Where a server's clock must be if it tells the truth: its offset ± its root
// distance, in seconds. Closed: intervals that only touch meet.
struct CorrectnessInterval {
  double low_s = 0;
  double high_s = 0;

  double midpoint_s() const { return low_s + (high_s - low_s) / 2; }
};

// What the intersection algorithm found over a set of correctness intervals.
struct ClockSelection {
  bool majority = false;         // false when no f < n/2 leaves an agreed interval
  std::size_t falsetickers = 0;  // f: how many of the n may be wrong
  CorrectnessInterval agreed{};  // [l, u]: lies in at least n − f of the intervals
  // The most intervals that share a point, whether or not their midpoints agree.
  std::size_t most_overlapping = 0;
};

// RFC 5905 §11.2.1: for f = 0, 1, … while f < n/2, the lowest point l and the
// highest point u that n − f intervals cover, and the count d of midpoints
// below l or above u; the first f with d ≤ f and l ≤ u gives the agreed interval
// [l, u]. The survivors are the intervals whose midpoints lie in it
// (`offset_survives`).
ClockSelection select_clocks(std::span<const CorrectnessInterval> intervals);

// Whether the midpoint (the server's offset) of `interval` lies in the agreed one.
bool offset_survives(const CorrectnessInterval& interval, const CorrectnessInterval& agreed);

// Whether two closed intervals share a point.
bool intervals_meet(const CorrectnessInterval& a, const CorrectnessInterval& b);

}  // namespace kestrave
