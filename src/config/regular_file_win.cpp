#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "config/regular_file.h"

namespace kestrave {
namespace {

// Null for a regular file, else why it is refused.
std::optional<Error> refusal(const struct _stat64& st) {
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return std::nullopt;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return Error::from_errno(EISDIR);
  return Error(std::string(NOT_REGULAR_FILE_MESSAGE));
}

}  // namespace

Result<OpenedRegularFile> open_regular_file(const std::filesystem::path& path) {
  struct _stat64 st {};
  if (::_wstat64(path.c_str(), &st) != 0) return Error::from_errno(errno);
  if (std::optional<Error> refused = refusal(st)) return *refused;
  // _SH_DENYNO: an editor may keep the file open, and write it, meanwhile.
  std::FILE* file = ::_wfsopen(path.c_str(), L"rb", _SH_DENYNO);
  if (file == nullptr) return Error::from_errno(errno);
  std::optional<Error> failure;
  if (::_fstat64(::_fileno(file), &st) != 0) {
    failure = Error::from_errno(errno);
  } else if (std::optional<Error> refused = refusal(st)) {
    failure = std::move(refused);
  }
  if (failure) {
    std::fclose(file);
    return *failure;
  }
  return OpenedRegularFile{file, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace kestrave
