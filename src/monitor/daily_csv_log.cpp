#include "monitor/daily_csv_log.h"

#include <cstdio>

#include "time/local_date_time.h"

namespace kestrave::monitor {

std::string daily_csv_name(WallClock::time_point t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  char name[48];
  std::snprintf(name, sizeof name, "kestrave-%04d-%02u-%02u.csv", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return name;
}

Status DailyCsvLog::write(const std::vector<std::string>& fields, WallClock::time_point now) {
  const std::string name = daily_csv_name(now);
  if (file_ && name != day_name_) {
    const Status closed = file_->close();
    file_.reset();
    if (!closed) return closed;
  }
  if (!file_) {
    Result<std::unique_ptr<CsvLog>> opened = CsvLog::open_appending((folder_ / name).string());
    if (!opened) return opened.error();
    file_ = std::move(opened).value();
    day_name_ = name;
  }
  Status written = file_->append(fields);
  if (written) written = file_->flush();
  // A file that failed once is opened afresh for the next row.
  if (!written) file_.reset();
  return written;
}

std::optional<Error> DailyCsvLog::append(const std::vector<std::string>& fields,
                                         WallClock::time_point now) {
  const Status written = write(fields, now);
  const bool first_failure = !written && !failing_;
  failing_ = !written;
  if (first_failure) return written.error();
  return std::nullopt;
}

Status DailyCsvLog::close() {
  if (!file_) return {};
  const Status closed = file_->close();
  file_.reset();
  return closed;
}

}  // namespace kestrave::monitor
