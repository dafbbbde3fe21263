#include "ntp/exchange_times.h"

#include "ntp/query_failure.h"

namespace kestrave {

Status check_exchange_times(const ExchangeTimes& times, std::chrono::nanoseconds timeout) {
  const Error stepped =
      Error("local clock stepped during the exchange").with_kind(QueryFailure::ClockStepped);
  const std::chrono::nanoseconds wall = times.received - times.sent;
  if (wall < times.monotonic_least - CLOCK_STEP_TOLERANCE ||
      wall > times.monotonic_most + CLOCK_STEP_TOLERANCE) {
    return stepped;
  }
  if (wall > timeout) return stepped;
  return {};
}

}  // namespace kestrave
