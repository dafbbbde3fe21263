#pragma once

#include <chrono>
#include <optional>

#include "error/error.h"
#include "ntp/ntp.h"

namespace kestrave {

// One wall-clock read between two monotonic ones.
struct BracketedRead {
  MonoClock::time_point before;
  WallClock::time_point wall;
  MonoClock::time_point after;
};

BracketedRead read_bracketed(const ExchangeClocks& clocks);

// The system's own stamps of the request leaving and the reply arriving, on the
// wall clock, where it gave them.
struct KernelStamps {
  std::optional<WallClock::time_point> departure;
  std::optional<WallClock::time_point> arrival;
};

// What the client's clocks said around one exchange.
struct ExchangeTimes {
  WallClock::time_point sent;      // t1
  WallClock::time_point received;  // t4
  // The reads in user space just before the send and just after the receive.
  // They enclose the kernel's stamps, so a step of the wall clock that could
  // have moved t1 or t4 lies between them and shows in their difference.
  WallClock::time_point read_before_send;
  WallClock::time_point read_after_receive;
  // The monotonic time between those two reads lies between these: each read is
  // bracketed by monotonic reads, so a thread preempted between them widens the
  // bracket instead of looking like a step.
  std::chrono::nanoseconds monotonic_least{0};
  std::chrono::nanoseconds monotonic_most{0};
};

// The most a wall clock may disagree with the monotonic clock over one exchange
// before the exchange is taken for one that the wall clock stepped through.
inline constexpr std::chrono::nanoseconds CLOCK_STEP_TOLERANCE = std::chrono::milliseconds(1);

// t1 and t4 of an exchange. The kernel's stamps leave out the time the thread
// takes to get from the clock read to the wire and back (system calls, waking
// up), so they are used, both or neither: one alone would put that time on one
// side of the exchange only and bias the offset. They are used only when they
// lie in order between the reads around them; a stamp outside them (an injected
// or stepped clock) is no time of this exchange.
ExchangeTimes exchange_times(const BracketedRead& send, const BracketedRead& receive,
                             const KernelStamps& kernel = {});

// Whether an exchange may become a sample: a wall clock that stepped while it was
// out (suspend, a paused virtual machine, a manual change) would turn the step
// into offset and delay, and no t4 lies more than `timeout` after t1.
Status check_exchange_times(const ExchangeTimes& times, std::chrono::nanoseconds timeout);

}  // namespace kestrave
