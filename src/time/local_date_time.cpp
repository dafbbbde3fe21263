#include "time/local_date_time.h"

#include <cstdio>
#include <ctime>

#include "time/time_arithmetic.h"

namespace kestrave {

LocalDateTime LocalDateTime::from_unix_ns(std::int64_t unix_ns) {
  return LocalDateTime(unix_ns, local_utc_offset_at(floor_div(unix_ns, NANOS_PER_SECOND)));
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
  return saturating_add(unix_ns_, std::int64_t{utc_offset_s_} * NANOS_PER_SECOND);
}

std::int32_t LocalDateTime::seconds_of_day() const {
  return static_cast<std::int32_t>(floor_mod(floor_div(local_ns(), NANOS_PER_SECOND), 86'400));
}

std::int32_t LocalDateTime::nanosecond() const {
  return static_cast<std::int32_t>(floor_mod(local_ns(), NANOS_PER_SECOND));
}

LocalDateTime LocalDateTime::truncated_to_minute() const {
  return from_unix_ns(unix_ns_ - floor_mod(local_ns(), 60 * NANOS_PER_SECOND));
}

CalendarDate LocalDateTime::date() const {
  // Days since 1970-01-01 to a civil date (the era-based method of H. Hinnant's
  // "chrono-Compatible Low-Level Date Algorithms").
  const std::int64_t days = floor_div(local_ns(), 86'400 * NANOS_PER_SECOND) + 719'468;
  const std::int64_t era = floor_div(days, 146'097);
  const std::int64_t doe = days - era * 146'097;                                     // 0 … 146096
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;  // 0 … 399
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                  // 0 … 365
  const std::int64_t mp = (5 * doy + 2) / 153;  // 0 … 11, from March
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

TimeOfDay LocalDateTime::time_of_day() const {
  const std::int32_t s = seconds_of_day();
  return {s / 3600, s / 60 % 60, s % 60, nanosecond() / 1'000'000};
}

std::string LocalDateTime::format_hms() const {
  const TimeOfDay t = time_of_day();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace kestrave
