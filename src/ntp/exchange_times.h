#pragma once

#include <chrono>

#include "error/error.h"
#include "ntp/ntp.h"

namespace kestrave {

// What the client's clocks said around one exchange.
struct ExchangeTimes {
  WallClock::time_point sent;      // t1, read just before the request went out
  WallClock::time_point received;  // t4, read just after the reply came in
  // The monotonic time between the two wall-clock reads lies between these: each
  // wall-clock read is bracketed by monotonic reads, so a thread preempted
  // between them widens the bracket instead of looking like a step.
  std::chrono::nanoseconds monotonic_least{0};
  std::chrono::nanoseconds monotonic_most{0};
};

// The most a wall clock may disagree with the monotonic clock over one exchange
// before the exchange is taken for one that the wall clock stepped through.
inline constexpr std::chrono::nanoseconds CLOCK_STEP_TOLERANCE = std::chrono::milliseconds(1);

// One wall-clock read between two monotonic ones.
struct BracketedRead {
  MonoClock::time_point before;
  WallClock::time_point wall;
  MonoClock::time_point after;
};

BracketedRead read_bracketed(const ExchangeClocks& clocks);

// The exchange from the read around its send to the read around its receive.
ExchangeTimes exchange_times(const BracketedRead& send, const BracketedRead& receive);

// Whether an exchange may become a sample: a wall clock that stepped while it was
// out (suspend, a paused virtual machine, a manual change) would turn the step
// into offset and delay, and no t4 lies more than `timeout` after t1.
Status check_exchange_times(const ExchangeTimes& times, std::chrono::nanoseconds timeout);

}  // namespace kestrave
