#include "config/settings_file.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "config/line_reader.h"
#include "config/native_file.h"
#include "config/regular_file.h"
#include "config/settings_lines.h"
#include "text/ascii_case.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

constexpr std::string_view FILE_NAME = "settings.txt";

// A hand-written server list is a few kilobytes; the bounds keep a wrong file
// (a disk image, a log) from filling memory or stalling start-up.
constexpr LineReader::Limits LIMITS{.file_bytes = 1024 * 1024, .line_bytes = 64 * 1024};
constexpr std::string_view TOO_LARGE = " is too large";
constexpr std::string_view NOT_REGULAR = " is not a regular file";

constexpr std::string_view DEFAULT_SETTINGS =
    "performance:LOW\n"
    "0.system:system\n"
    "1.Google:time.google.com\n"
    "2.Cloudflare:time.cloudflare.com\n";

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

// Creates or truncates `path` and writes `contents` in full; the error is the
// operating system's. A file left half-written is removed again, so that the
// next start writes the defaults afresh instead of keeping a broken list.
Status write_new_file(const std::filesystem::path& path, std::string_view contents) {
  const int failure = write_whole_file(path, contents);
  if (failure == 0) return {};
  std::error_code ec;
  // Through a symlink the link is the person's own: leave it alone.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
  }
  return Error::from_errno(failure);
}

}  // namespace

bool is_system_host(std::string_view host) {
  return equals_ignoring_ascii_case(host, "system");
}

std::optional<std::filesystem::path> settings_file_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  if (ec) return std::nullopt;
  path /= FILE_NAME;
  if (!metadata_readable(path)) return std::nullopt;
  return path;
}

Status ensure_settings_file() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  if (ec) return Error(texts::NO_CURRENT_DIRECTORY, Error::from_os(ec));
  path /= FILE_NAME;
  // Whatever is there, even an empty file, is the person's and stays as it is.
  if (metadata_readable(path)) return {};
  if (Status written = write_new_file(path, DEFAULT_SETTINGS); !written) {
    return Error(path_display_text(path) + texts::CANNOT_CREATE, written.error());
  }
  return {};
}

PerformanceLevel load_performance_level() {
  const std::optional<std::filesystem::path> path = settings_file_path();
  if (!path) return PerformanceLevel::Low;
  Result<LineReader> reader = LineReader::open(*path, LineReader::DEFAULT_BUFFER_SIZE, LIMITS);
  if (!reader) return PerformanceLevel::Low;
  for (;;) {
    switch (reader.value().next()) {
      case LineReader::Outcome::Line:
        // Only the first performance line counts.
        if (auto value = performance_value(reader.value().line())) {
          return performance_level_of(*value);
        }
        break;
      case LineReader::Outcome::NotUtf8:
        break;  // skipped; the lines after it still count
      case LineReader::Outcome::End:
      case LineReader::Outcome::Failed:
      case LineReader::Outcome::TooLarge:
        // A read error does not go away by reading on (a directory, a broken
        // disk would fail forever), so it ends the search.
        return PerformanceLevel::Low;
    }
  }
}

Result<std::vector<ServerEntry>> load_server_list(bool include_system) {
  const std::optional<std::filesystem::path> path = settings_file_path();
  if (!path) return Error(texts::NO_SETTINGS_FILE);
  return load_server_list_from(*path, include_system);
}

Result<std::vector<ServerEntry>> load_server_list_from(const std::filesystem::path& path,
                                                       bool include_system) {
  // The refusals of our own name the file as the person named it.
  const std::string name = path_display_text(path.filename());
  Result<LineReader> reader = LineReader::open(path, LineReader::DEFAULT_BUFFER_SIZE, LIMITS);
  if (!reader) {
    // The reader's own refusals carry no system error.
    const std::string& why = reader.error().message();
    const bool own = !reader.error().os_code();
    if (own && why == LineReader::TOO_LARGE_MESSAGE) return Error(name + std::string(TOO_LARGE));
    if (own && why == NOT_REGULAR_FILE_MESSAGE) return Error(name + std::string(NOT_REGULAR));
    return Error(path_display_text(path) + texts::CANNOT_OPEN, reader.error());
  }

  ServerListBuilder list(include_system);
  for (;;) {
    switch (reader.value().next()) {
      case LineReader::Outcome::Line:
        if (auto line = parse_server_line(reader.value().line())) list.add(std::move(*line));
        break;
      case LineReader::Outcome::NotUtf8:
        return Error("stream did not contain valid UTF-8");
      case LineReader::Outcome::Failed:
        return reader.value().error();
      case LineReader::Outcome::TooLarge:
        return Error(name + std::string(TOO_LARGE));
      case LineReader::Outcome::End:
        if (list.entries().empty()) return Error(texts::SETTINGS_FILE_EMPTY);
        return list.take();
    }
  }
}

}  // namespace kestrave
