#pragma once

#include <cstddef>
#include <span>

namespace kestrave {

// Where a server's clock must be if it tells the truth: its offset ± its root
// distance, in seconds. Closed: intervals that only touch meet.
struct CorrectnessInterval {
  double low_s = 0;
  double high_s = 0;
};

// What the intersection algorithm found over a set of correctness intervals.
struct ClockSelection {
  bool majority = false;             // false when no f < n/2 leaves an agreed interval
  std::size_t falsetickers = 0;      // f: how many intervals the agreed one may miss
  CorrectnessInterval agreed{};      // lies in at least n − f of the intervals
  std::size_t most_overlapping = 0;  // the most intervals that share a point
};

// RFC 5905 §11.2.1 (Marzullo's algorithm): the smallest f < n/2 such that some
// interval lies in at least n − f of the n intervals, and the agreed interval from
// the lowest to the highest point covered that often. Without the RFC's extra
// count of midpoints: the intervals alone decide.
ClockSelection select_clocks(std::span<const CorrectnessInterval> intervals);

// Whether two closed intervals share a point.
bool intervals_meet(const CorrectnessInterval& a, const CorrectnessInterval& b);

}  // namespace kestrave
