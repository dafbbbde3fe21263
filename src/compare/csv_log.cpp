#include "compare/csv_log.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kestrave {

Result<std::unique_ptr<CsvLog>> CsvLog::create(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    return Error("cannot create " + path,
                 Error::from_os(std::make_error_code(std::errc::file_exists)));
  }
  // Binary: the rows' CRLF ends are written as they are on every platform.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Error("cannot create " + path, Error::from_errno(errno));
  return with_header(std::unique_ptr<CsvLog>(new CsvLog(file, path)));
}

Result<std::unique_ptr<CsvLog>> CsvLog::open_appending(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return Error("cannot open " + path, Error::from_errno(errno));
  std::unique_ptr<CsvLog> log(new CsvLog(file, path));
  // The end of the file, where appending writes: at 0 the file is new (or was empty).
  if (std::fseek(file, 0, SEEK_END) != 0) return log->failed("cannot open ", errno).error();
  const long size = std::ftell(file);
  if (size < 0) return log->failed("cannot open ", errno).error();
  if (size > 0) return log;
  return with_header(std::move(log));
}

Result<std::unique_ptr<CsvLog>> CsvLog::with_header(std::unique_ptr<CsvLog> log) {
  const std::string path = log->path();
  std::error_code ec;
  std::vector<std::string> header;
  for (std::string_view rest = HEADER; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    header.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  Status written = log->append(header);
  if (written) written = log->flush();
  if (!written) {
    // A file without even its header (a full disk) is no log: it goes again.
    (void)log->close();
    std::filesystem::remove(path, ec);
    return written.error();
  }
  return log;
}

Result<std::unique_ptr<CsvLog>> CsvLog::create_next(const LocalDateTime& t) {
  for (int n = 1; n < MAX_LOGS_PER_SECOND; ++n) {
    std::error_code ec;
    // A name that cannot even be looked at is tried, so its own error is told.
    if (!std::filesystem::exists(csv_log_name(t, n), ec)) return create(csv_log_name(t, n));
  }
  return create(csv_log_name(t, MAX_LOGS_PER_SECOND));
}

CsvLog::~CsvLog() {
  (void)close();
}

Status CsvLog::append(const std::vector<std::string>& fields) {
  if (file_ == nullptr) return Error("cannot write " + path_ + ": closed");
  const std::string row = csv_row(fields);
  if (std::fwrite(row.data(), 1, row.size(), file_) != row.size()) {
    return failed("cannot write ", errno);
  }
  return {};
}

Status CsvLog::flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) return failed("cannot write ", errno);
  return {};
}

Status CsvLog::close() {
  if (file_ == nullptr) return {};
  const int flushed = std::fflush(file_);
  const int flush_errno = errno;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (flushed != 0) return Error("cannot write " + path_, Error::from_errno(flush_errno));
  if (closed != 0) return Error("cannot write " + path_, Error::from_errno(errno));
  return {};
}

Status CsvLog::failed(const char* what, int errnum) {
  return Error(what + path_, Error::from_errno(errnum == 0 ? EIO : errnum));
}

std::string csv_field(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += csv_field(fields[i]);
  }
  row += "\r\n";
  return row;
}

std::string csv_log_name(const LocalDateTime& t, int number) {
  const CalendarDate d = t.date();
  const TimeOfDay h = t.time_of_day();
  char buf[64];
  std::snprintf(buf, sizeof buf, "kestrave-%04lld%02d%02d-%02d%02d%02d",
                static_cast<long long>(d.year), d.month, d.day, h.hour, h.minute, h.second);
  std::string name = buf;
  if (number > 1) name += "-" + std::to_string(number);
  return name + ".csv";
}

std::string iso8601_millis(const LocalDateTime& t) {
  const CalendarDate d = t.date();
  const TimeOfDay h = t.time_of_day();
  const std::int32_t offset = t.utc_offset_seconds();
  const std::int32_t minutes = std::abs(offset) / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                static_cast<long long>(d.year), d.month, d.day, h.hour, h.minute, h.second,
                h.millisecond, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return buf;
}

}  // namespace kestrave
