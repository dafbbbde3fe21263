#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/csv_log.h"
#include "error/error.h"
#include "time/clocks.h"

namespace kestrave::monitor {

// "kestrave-2026-12-16.csv": the log file of the UTC day of `t`.
std::string daily_csv_name(WallClock::time_point t);

// The monitor's log: the rows of the comparison's CSV log in one file per UTC
// day in `folder`, appended to when it exists (the header only in a new file),
// every row flushed as it is written. A failure to write is reported once; the
// next row tries again (a fresh open when the file is the trouble), so a full
// disk that is cleared or a folder that is mended lets the log go on.
class DailyCsvLog {
 public:
  explicit DailyCsvLog(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Writes one row into the file of `now`'s UTC day. Returns the error when it
  // failed and the failure before did not: what to tell the person, once.
  std::optional<Error> append(const std::vector<std::string>& fields, WallClock::time_point now);
  // Flushes and closes the file; the next row opens it again.
  Status close();

 private:
  Status write(const std::vector<std::string>& fields, WallClock::time_point now);

  std::filesystem::path folder_;
  std::string day_name_;  // of the open file
  std::unique_ptr<CsvLog> file_;
  bool failing_ = false;
};

}  // namespace kestrave::monitor
