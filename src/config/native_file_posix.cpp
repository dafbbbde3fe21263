#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/native_file.h"
#include "text/utf8.h"

namespace kestrave {

std::string path_display_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

int write_whole_file(const std::filesystem::path& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int failure = 0;
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = written < 0 ? errno : EIO;
      break;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure;
}

}  // namespace kestrave
