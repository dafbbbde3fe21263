#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace kestrave {

// Beyond either limit a LineReader stops with TooLarge. The file's size is
// checked once open and its bytes counted as they come, for a file that grows.
struct LineReaderLimits {
  std::uint64_t file_bytes = UINT64_MAX;
  std::size_t line_bytes = SIZE_MAX;  // line end excluded
};

// Reads a text file one line at a time through a fixed buffer, so memory does
// not grow with the file (only with its longest line, within the limits). Lines
// end at LF; a CR right before the LF is dropped; the last line needs no LF.
class LineReader {
 public:
  static constexpr std::size_t DEFAULT_BUFFER_SIZE = 64 * 1024;

  using Limits = LineReaderLimits;
  // The message of the error for a file over `Limits::file_bytes` at open.
  static constexpr std::string_view TOO_LARGE_MESSAGE = "file over the size limit";

  enum class Outcome {
    Line,      // `line()` holds the next line
    NotUtf8,   // the next line was read and skipped: it is not valid UTF-8
    End,       // no more lines
    Failed,    // the file could not be read; `error()` says why; reading is over
    TooLarge,  // a line or the file goes beyond the limits; reading is over
  };

  // Opens `path` for reading only, with no lock that would keep other programs
  // out, when it is a regular file (see open_regular_file: a directory fails
  // with EISDIR, other kinds with NOT_REGULAR_FILE_MESSAGE); a file over the
  // limit fails with TOO_LARGE_MESSAGE. Other failures are the operating
  // system's.
  static Result<LineReader> open(const std::filesystem::path& path,
                                 std::size_t buffer_size = DEFAULT_BUFFER_SIZE, Limits limits = {});

  Outcome next();
  const std::string& line() const { return line_; }
  const Error& error() const { return *error_; }

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  LineReader(std::FILE* file, std::size_t buffer_size, Limits limits)
      : file_(file), buffer_(buffer_size), limits_(limits) {}
  // Refills the buffer; false at the end of the file or on a read error.
  bool fill();

  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<char> buffer_;
  Limits limits_;
  std::uint64_t bytes_read_ = 0;
  bool too_large_ = false;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::string line_;
  std::optional<Error> error_;
};

}  // namespace kestrave
