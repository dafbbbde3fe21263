#include "config/line_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "config/regular_file.h"
#include "text/utf8.h"

namespace kestrave {

Result<LineReader> LineReader::open(const std::filesystem::path& path, std::size_t buffer_size,
                                    Limits limits) {
  if (buffer_size == 0) buffer_size = 1;
  Result<OpenedRegularFile> opened = open_regular_file(path);
  if (!opened) return opened.error();
  if (opened.value().size > limits.file_bytes) {
    std::fclose(opened.value().file);
    return Error(std::string(TOO_LARGE_MESSAGE));
  }
  return LineReader(opened.value().file, buffer_size, limits);
}

bool LineReader::fill() {
  if (at_end_) return false;
  begin_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  bytes_read_ += end_;
  if (bytes_read_ > limits_.file_bytes) {
    too_large_ = true;
    at_end_ = true;
    return false;
  }
  if (end_ > 0) return true;
  at_end_ = true;
  if (std::ferror(file_.get())) error_ = Error::from_errno(errno != 0 ? errno : EIO);
  return false;
}

LineReader::Outcome LineReader::next() {
  if (error_) return Outcome::Failed;
  if (too_large_) return Outcome::TooLarge;
  // One byte over the limit may be the CR of a CR LF.
  const std::size_t line_cap = limits_.line_bytes == SIZE_MAX ? SIZE_MAX : limits_.line_bytes + 1;
  line_.clear();
  bool found_any = false;  // a final line without LF still counts, an empty tail does not
  bool ended = false;
  while (!ended) {
    if (begin_ == end_) {
      errno = 0;
      if (!fill()) {
        if (error_) return Outcome::Failed;
        if (too_large_) return Outcome::TooLarge;
        break;
      }
    }
    found_any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t taken =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    if (taken > line_cap - line_.size()) {
      too_large_ = true;
      return Outcome::TooLarge;
    }
    line_.append(start, taken);
    begin_ += taken;
    if (lf) {
      ++begin_;
      ended = true;
    }
  }
  if (!found_any) return Outcome::End;
  if (ended && !line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > limits_.line_bytes) {
    too_large_ = true;
    return Outcome::TooLarge;
  }
  return is_valid_utf8(line_) ? Outcome::Line : Outcome::NotUtf8;
}

}  // namespace kestrave
