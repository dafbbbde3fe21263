#include "time/local_date_time.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace kestrave {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  return a - floor_div(a, b) * b;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

}  // namespace

LocalDateTime LocalDateTime::from_unix_ns(std::int64_t unix_ns) {
  return LocalDateTime(unix_ns, local_utc_offset_at(floor_div(unix_ns, kNsPerSecond)));
}

LocalDateTime LocalDateTime::from_system(std::chrono::system_clock::time_point t) {
  return from_unix_ns(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

LocalDateTime LocalDateTime::now() {
  return from_system(std::chrono::system_clock::now());
}

LocalDateTime LocalDateTime::plus(std::chrono::nanoseconds d) const {
  return from_unix_ns(saturating_add(unix_ns_, d.count()));
}

std::int64_t LocalDateTime::local_ns() const {
  return saturating_add(unix_ns_, std::int64_t{utc_offset_s_} * kNsPerSecond);
}

std::int32_t LocalDateTime::seconds_of_day() const {
  return static_cast<std::int32_t>(floor_mod(floor_div(local_ns(), kNsPerSecond), 86'400));
}

std::int32_t LocalDateTime::nanosecond() const {
  return static_cast<std::int32_t>(floor_mod(local_ns(), kNsPerSecond));
}

LocalDateTime LocalDateTime::truncated_to_minute() const {
  return from_unix_ns(unix_ns_ - floor_mod(local_ns(), 60 * kNsPerSecond));
}

std::string LocalDateTime::format_hms() const {
  const std::int32_t s = seconds_of_day();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

}  // namespace kestrave
