#include "ntp/exchange_times.h"

namespace kestrave {

Result<WallClock::time_point> receive_time(const ExchangeTimes& times,
                                           std::chrono::nanoseconds timeout) {
  const Error stepped("local clock stepped during the exchange");
  const std::chrono::nanoseconds wall = times.received - times.sent;
  if (wall < times.monotonic_least - CLOCK_STEP_TOLERANCE ||
      wall > times.monotonic_most + CLOCK_STEP_TOLERANCE) {
    return stepped;
  }

  WallClock::time_point t4 = times.received;
  if (times.stamped && *times.stamped >= times.sent && *times.stamped <= times.received) {
    t4 = *times.stamped;
  }
  if (t4 - times.sent > timeout) return stepped;
  return t4;
}

}  // namespace kestrave
