#include "ntp/exchange_times.h"

#include "ntp/query_failure.h"

namespace kestrave {

BracketedRead read_bracketed(const ExchangeClocks& clocks) {
  BracketedRead r;
  r.before = clocks.monotonic();
  r.wall = clocks.wall();
  r.after = clocks.monotonic();
  return r;
}

ExchangeTimes exchange_times(const BracketedRead& send, const BracketedRead& receive) {
  return {.sent = send.wall,
          .received = receive.wall,
          .monotonic_least = receive.before - send.after,
          .monotonic_most = receive.after - send.before};
}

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
