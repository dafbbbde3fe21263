#include "compare/time_of_day.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/program_texts.h"
#include "time/time_arithmetic.h"

namespace kestrave {

LocalDateTime server_time_at(const LocalDateTime& local_now, double offset_s) {
  using Limits = std::numeric_limits<std::int64_t>;
  const double us = std::round(offset_s * 1e6);  // std::round: halves away from zero
  std::int64_t micros = 0;
  if (std::isnan(us)) {
    micros = 0;
  } else if (us >= 9.2233720368547758e18) {
    micros = Limits::max();
  } else if (us <= -9.2233720368547758e18) {
    micros = Limits::min();
  } else {
    micros = static_cast<std::int64_t>(us);
  }
  // The shifted instant itself saturates too, rather than wrapping around.
  return LocalDateTime::from_unix_ns(
      saturate_to_i64(int128_t{local_now.unix_ns()} + int128_t{micros} * 1000));
}

LocalDateTime server_time(double offset_s) {
  return server_time_at(LocalDateTime::now(), offset_s);
}

std::string format_time_of_day(const LocalDateTime& t) {
  const TimeOfDay d = t.time_of_day();
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", d.hour, d.minute, d.second, d.millisecond);
  return buf;
}

std::string format_fixed(double value, int decimals) {
  // to_chars formats alike on every platform and keeps the sign of -0.000.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string format_fixed3(double value) {
  return format_fixed(value, 3);
}

std::string format_signed_ms(double seconds) {
  const std::string digits = format_fixed3(seconds * 1000);
  if (digits.starts_with('-')) return texts::MINUS_SIGN + digits.substr(1);
  return "+" + digits;
}

}  // namespace kestrave
