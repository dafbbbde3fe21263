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

ExchangeTimes exchange_times(const BracketedRead& send, const BracketedRead& receive,
                             const KernelStamps& kernel) {
  ExchangeTimes times{.sent = send.wall,
                      .received = receive.wall,
                      .read_before_send = send.wall,
                      .read_after_receive = receive.wall,
                      .monotonic_least = receive.before - send.after,
                      .monotonic_most = receive.after - send.before};
  // The request leaves after the read before it, the reply arrives after the
  // request left and before the read after it: any other order is not this
  // exchange on this clock.
  if (kernel.departure && kernel.arrival && send.wall <= *kernel.departure &&
      *kernel.departure <= *kernel.arrival && *kernel.arrival <= receive.wall) {
    times.sent = *kernel.departure;
    times.received = *kernel.arrival;
  }
  return times;
}

Status check_exchange_times(const ExchangeTimes& times, std::chrono::nanoseconds timeout) {
  const Error stepped =
      Error("local clock stepped during the exchange").with_kind(QueryFailure::ClockStepped);
  // On the reads that enclose t1 and t4: a kernel stamp is as far from the read
  // beside it as the thread took to get there, which is in the monotonic bracket.
  const std::chrono::nanoseconds wall = times.read_after_receive - times.read_before_send;
  if (wall < times.monotonic_least - CLOCK_STEP_TOLERANCE ||
      wall > times.monotonic_most + CLOCK_STEP_TOLERANCE) {
    return stepped;
  }
  // t4 − t1 is at most this, as the stamps lie between the reads.
  if (wall > timeout) return stepped;
  return {};
}

}  // namespace kestrave
