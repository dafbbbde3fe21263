#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "time/local_date_time.h"

namespace kestrave {

// Pins the local zone to UTC for a test, so an instant's local time of day is the
// one written in the test; puts the previous zone back afterwards.
class UtcZone {
 public:
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// hh:mm:ss plus `ns` nanoseconds on 2023-11-14, local (UTC under UtcZone).
inline LocalDateTime at(int hh, int mm, int ss, std::int64_t ns = 0) {
  constexpr std::int64_t kMidnight = 1'699'920'000;
  return LocalDateTime::from_unix_ns((kMidnight + hh * 3600 + mm * 60 + ss) * 1'000'000'000LL + ns);
}

constexpr std::int64_t ms(std::int64_t v) {
  return v * 1'000'000;
}

}  // namespace kestrave
