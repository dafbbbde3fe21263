#pragma once

#include <string>

#include "time/local_date_time.h"

namespace kestrave {

// The local time moved by a server's offset: the offset is rounded to whole
// microseconds (halves away from zero; NaN counts as 0, the ends of the range
// saturate) and the zone offset is the one of the resulting instant.
LocalDateTime server_time_at(const LocalDateTime& local_now, double offset_s);
LocalDateTime server_time(double offset_s);

// "09:05:03.042": hours, minutes, seconds and truncated milliseconds of local time.
std::string format_time_of_day(const LocalDateTime& t);

// `value` with exactly `decimals` decimals (0 to 9), "-" kept on a negative value
// that rounds to zero.
std::string format_fixed(double value, int decimals);
std::string format_fixed3(double value);
// Seconds as milliseconds with three decimals and always a sign: "+299.800",
// "−0.100" (a minus sign, U+2212), "+0.000"; "−0.000" for a negative value that
// rounds to zero, as format_fixed3 keeps it.
std::string format_signed_ms(double seconds);

}  // namespace kestrave
