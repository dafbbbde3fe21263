#pragma once

#include <chrono>

namespace kestrave {

// The computer's wall clock: what the program shows and NTP corrects.
using WallClock = std::chrono::system_clock;
// A clock that never steps: schedules, time-outs and intervals.
using MonoClock = std::chrono::steady_clock;

}  // namespace kestrave
