#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrave {

// A local time of day on a clock face: 0 … 23 hours, minutes, seconds and the
// milliseconds (truncated) within the second.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const TimeOfDay&) const = default;
};

// A day of the proleptic Gregorian calendar: month 1 … 12, day 1 … 31.
struct CalendarDate {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  bool operator==(const CalendarDate&) const = default;
};

// A wall-clock instant together with the local zone's UTC offset at that instant.
// The offset always belongs to the instant: every operation that moves the
// instant asks the C library again, so daylight-saving changes are respected.
class LocalDateTime {
 public:
  static LocalDateTime now();
  static LocalDateTime from_unix_ns(std::int64_t unix_ns);
  static LocalDateTime from_system(std::chrono::system_clock::time_point t);

  // Nanoseconds since 1970-01-01 00:00 UTC.
  std::int64_t unix_ns() const { return unix_ns_; }
  // Seconds east of UTC.
  std::int32_t utc_offset_seconds() const { return utc_offset_s_; }

  // The instant moved by `d` (saturating at the ends of the range), offset recomputed.
  LocalDateTime plus(std::chrono::nanoseconds d) const;

  // Seconds since local midnight, 0 to 86,399, and nanoseconds within the second.
  std::int32_t seconds_of_day() const;
  std::int32_t nanosecond() const;
  TimeOfDay time_of_day() const;
  // The local calendar day.
  CalendarDate date() const;

  // The start of this local minute.
  LocalDateTime truncated_to_minute() const;

  // "%H:%M:%S" of the local time.
  std::string format_hms() const;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;

 private:
  LocalDateTime(std::int64_t unix_ns, std::int32_t offset)
      : unix_ns_(unix_ns), utc_offset_s_(offset) {}
  std::int64_t local_ns() const;

  std::int64_t unix_ns_;
  std::int32_t utc_offset_s_;
};

// The local zone's UTC offset in seconds at a Unix time (0 when the C library
// cannot convert it).
std::int32_t local_utc_offset_at(std::int64_t unix_seconds);

}  // namespace kestrave
