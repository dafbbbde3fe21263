#include <chrono>

#include "ntp/ntp.h"

namespace kestrave {
namespace {

int128_t nanos_since_epoch(WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

OffsetAndDelay offset_and_delay(const NtpSample& sample) {
  const int128_t t1 = nanos_since_epoch(sample.t1);
  const int128_t t2 = nanos_since_epoch(sample.t2);
  const int128_t t3 = nanos_since_epoch(sample.t3);
  const int128_t t4 = nanos_since_epoch(sample.t4);
  // Integer division truncates toward zero, as the offset's definition wants.
  return {.offset_ns = ((t2 - t1) + (t3 - t4)) / 2, .delay_ns = (t4 - t1) - (t3 - t2)};
}

}  // namespace kestrave
