#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"

namespace kestrave {

// Reads a text file one line at a time through a fixed buffer, so memory does
// not grow with the file (only with its longest line). Lines end at LF; a CR
// right before the LF is dropped; the last line needs no LF.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  enum class Outcome {
    Line,     // `line()` holds the next line
    NotUtf8,  // the next line was read and skipped: it is not valid UTF-8
    End,      // no more lines
    Failed,   // the file could not be read; `error()` says why; reading is over
  };

  // Opens `path` for reading only, with no lock that would keep other programs
  // out. A directory fails here (EISDIR) on every platform. On failure, the
  // error is the operating system's.
  static Result<LineReader> open(const std::filesystem::path& path,
                                 std::size_t buffer_size = kDefaultBufferSize);

  Outcome next();
  const std::string& line() const { return line_; }
  const Error& error() const { return *error_; }

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  LineReader(std::FILE* file, std::size_t buffer_size) : file_(file), buffer_(buffer_size) {}
  // Refills the buffer; false at the end of the file or on a read error.
  bool fill();

  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::string line_;
  std::optional<Error> error_;
};

}  // namespace kestrave
