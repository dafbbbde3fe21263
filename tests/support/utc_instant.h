#pragma once

#include <cstdint>

#include "support/time_zone.h"
#include "time/local_date_time.h"

namespace kestrave {

// Pins the local zone to UTC for a test, so an instant's local time of day is the
// one written in the test.
class UtcZone : public testing::ScopedTimeZone {
 public:
  UtcZone() : ScopedTimeZone("UTC") {}
};

// hh:mm:ss plus `ns` nanoseconds on 2023-11-14, local (UTC under UtcZone).
inline LocalDateTime at(int hh, int mm, int ss, std::int64_t ns = 0) {
  constexpr std::int64_t MIDNIGHT = 1'699'920'000;
  return LocalDateTime::from_unix_ns((MIDNIGHT + hh * 3600 + mm * 60 + ss) * 1'000'000'000LL + ns);
}

constexpr std::int64_t ms(std::int64_t v) {
  return v * 1'000'000;
}

}  // namespace kestrave
