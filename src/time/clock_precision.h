#pragma once

#include <chrono>
#include <functional>

#include "time/clocks.h"

namespace kestrave {

// How finely `read` tells time (RFC 5905 §7.3's "precision", in seconds rather
// than log2): the smallest step it takes between two reads in a row, which is
// the longer of the time one read takes and the clock's tick. Reads until it
// has seen `steps` steps, or for `budget` of `monotonic` time when the clock ticks
// coarsely; without any step, the time that watching took.
double measure_clock_precision_s(const std::function<WallClock::time_point()>& read,
                                 const std::function<MonoClock::time_point()>& monotonic, int steps,
                                 std::chrono::nanoseconds budget);

// The wall clock's precision, measured once per process on first use.
double wall_clock_precision_s();

}  // namespace kestrave
