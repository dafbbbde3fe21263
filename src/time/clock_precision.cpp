#include "time/clock_precision.h"

#include <algorithm>

namespace kestrave {

double measure_clock_precision_s(const std::function<WallClock::time_point()>& read,
                                 const std::function<MonoClock::time_point()>& monotonic, int steps,
                                 std::chrono::nanoseconds budget) {
  const MonoClock::time_point start = monotonic();
  WallClock::duration smallest = WallClock::duration::max();
  WallClock::time_point last = read();
  for (int seen = 0; seen < steps;) {
    const WallClock::time_point now = read();
    if (now > last) {
      smallest = std::min(smallest, now - last);
      ++seen;
    }
    last = now;
    if (monotonic() - start >= budget) break;
  }
  if (smallest == WallClock::duration::max()) {
    return std::chrono::duration<double>(monotonic() - start).count();
  }
  return std::chrono::duration<double>(smallest).count();
}

double wall_clock_precision_s() {
  // A few hundred steps show the read time on a fine clock; a coarse one (a
  // 15.6 ms Windows tick) gets a quarter of a second to show one.
  static const double precision =
      measure_clock_precision_s([] { return WallClock::now(); }, [] { return MonoClock::now(); },
                                256, std::chrono::milliseconds(250));
  return precision;
}

}  // namespace kestrave
