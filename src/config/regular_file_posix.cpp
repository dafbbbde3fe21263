#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/regular_file.h"

namespace kestrave {
namespace {

// Null for a regular file, else why it is refused.
std::optional<Error> refusal(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return Error::from_errno(EISDIR);
  return Error(std::string(NOT_REGULAR_FILE_MESSAGE));
}

}  // namespace

Result<OpenedRegularFile> open_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::from_errno(errno);
  if (std::optional<Error> refused = refusal(st)) return *refused;
  // O_NONBLOCK: should a FIFO take the file's place after the check, its open
  // still returns at once, and fstat below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error::from_errno(errno);
  std::optional<Error> failure;
  if (::fstat(fd, &st) != 0) {
    failure = Error::from_errno(errno);
  } else if (std::optional<Error> refused = refusal(st)) {
    failure = std::move(refused);
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = Error::from_errno(errno);
  }
  std::FILE* file = failure ? nullptr : ::fdopen(fd, "rb");
  if (file == nullptr) {
    if (!failure) failure = Error::from_errno(errno);
    ::close(fd);
    return *failure;
  }
  return OpenedRegularFile{file, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace kestrave
