#include "config/line_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "config/unicode_text.h"

#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrave {

Result<LineReader> LineReader::open(const std::filesystem::path& path, std::size_t buffer_size) {
  if (buffer_size == 0) buffer_size = 1;
#ifdef _WIN32
  // _SH_DENYNO: an editor may keep the file open, and write it, meanwhile.
  std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
  if (file == nullptr) return Error::from_errno(errno);
#else
  // O_NONBLOCK only for the open itself: a FIFO by this name must not hang
  // start-up waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error::from_errno(errno);
  struct stat st {};
  int failure = 0;
  if (::fstat(fd, &st) != 0) {
    failure = errno;
  } else if (S_ISDIR(st.st_mode)) {
    failure = EISDIR;
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = errno;
  }
  std::FILE* file = failure == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (failure == 0) failure = errno;
    ::close(fd);
    return Error::from_errno(failure);
  }
#endif
  return LineReader(file, buffer_size);
}

bool LineReader::fill() {
  if (at_end_) return false;
  begin_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  if (end_ > 0) return true;
  at_end_ = true;
  if (std::ferror(file_.get())) error_ = Error::from_errno(errno != 0 ? errno : EIO);
  return false;
}

LineReader::Outcome LineReader::next() {
  if (error_) return Outcome::Failed;
  line_.clear();
  bool found_any = false;  // a final line without LF still counts, an empty tail does not
  bool ended = false;
  while (!ended) {
    if (begin_ == end_) {
      errno = 0;
      if (!fill()) {
        if (error_) return Outcome::Failed;
        break;
      }
    }
    found_any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t taken =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    line_.append(start, taken);
    begin_ += taken;
    if (lf) {
      ++begin_;
      ended = true;
    }
  }
  if (!found_any) return Outcome::End;
  if (ended && !line_.empty() && line_.back() == '\r') line_.pop_back();
  return is_valid_utf8(line_) ? Outcome::Line : Outcome::NotUtf8;
}

}  // namespace kestrave
