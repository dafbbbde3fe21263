#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "time/local_date_time.h"

namespace kestrave {

// The comparison's run log: a CSV file (RFC 4180, UTF-8, CRLF line ends) with a
// header and one row per query result. Rows go to the file as they come, never
// into memory waiting for the end.
class CsvLog {
 public:
  // Columns are only ever added at the end, so that readers of older logs keep working.
  static constexpr std::string_view HEADER =
      "time,label,host,status,offset_ms,delay_ms,stratum,verdict,root_delay_ms,"
      "root_dispersion_ms,root_distance_ms,leap,reference_id";

  // Creates `path` (an existing file is never overwritten) and writes the header.
  static Result<std::unique_ptr<CsvLog>> create(const std::string& path);
  // Opens `path` for appending: a new file gets the header first, an existing one
  // (a log of an earlier start) is continued as it is.
  static Result<std::unique_ptr<CsvLog>> open_appending(const std::string& path);
  // Creates the first of csv_log_name(t, 1), csv_log_name(t, 2), … that does not
  // exist yet: a log switched on again within the same second is a new file.
  static Result<std::unique_ptr<CsvLog>> create_next(const LocalDateTime& t);
  // How many logs of one second there can be.
  static constexpr int MAX_LOGS_PER_SECOND = 999;
  ~CsvLog();
  CsvLog(const CsvLog&) = delete;
  CsvLog& operator=(const CsvLog&) = delete;

  // One row of `fields`, quoted where needed.
  Status append(const std::vector<std::string>& fields);
  // Hands what is written to the operating system.
  Status flush();
  // Flushes and closes; later calls do nothing.
  Status close();

  const std::string& path() const { return path_; }

 private:
  CsvLog(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  // Writes the header into the new, empty file of `log`; a file that could not
  // take it is removed again.
  static Result<std::unique_ptr<CsvLog>> with_header(std::unique_ptr<CsvLog> log);
  Status failed(const char* what, int errnum);

  std::FILE* file_;
  std::string path_;
};

// One field as RFC 4180 writes it: in double quotes (inner ones doubled) when it
// holds a comma, a double quote, a line break or leading or trailing spaces.
std::string csv_field(std::string_view text);
// The fields joined by commas, ended by CRLF.
std::string csv_row(const std::vector<std::string>& fields);

// "kestrave-20261216-143005.csv" for that local time; the second log of that
// second "kestrave-20261216-143005-2.csv", and so on.
std::string csv_log_name(const LocalDateTime& t, int number = 1);
// "2026-12-16T14:30:05.123+09:00": ISO 8601 local time with milliseconds and zone.
std::string iso8601_millis(const LocalDateTime& t);

}  // namespace kestrave
