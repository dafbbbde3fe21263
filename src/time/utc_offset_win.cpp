#include <ctime>

#include "time/local_date_time.h"

namespace kestrave {

std::int32_t local_utc_offset_at(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) return 0;
  // Windows' tm has no UTC offset: read the local fields back as if they were UTC.
  const std::time_t as_utc = _mkgmtime(&tm);
  return as_utc == -1 ? 0 : static_cast<std::int32_t>(as_utc - t);
}

}  // namespace kestrave
