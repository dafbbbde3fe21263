#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"

namespace kestrave {

// A file opened for reading only, with the size it had once open.
struct OpenedRegularFile {
  std::FILE* file = nullptr;  // the caller closes it
  std::uint64_t size = 0;
};

// The message of the error for anything but a regular file or a directory.
inline constexpr std::string_view NOT_REGULAR_FILE_MESSAGE = "not a regular file";

// Opens `path` (links followed) for reading only, with no lock that would keep
// other programs out, when it names a regular file. Whatever else it names is
// refused before anything opens it for reading, so a FIFO, a device or a socket
// can neither block nor pour in data: a directory fails with EISDIR, any other
// kind with NOT_REGULAR_FILE_MESSAGE. The kind is checked again on the open file,
// for what was swapped in between. Other failures are the operating system's.
Result<OpenedRegularFile> open_regular_file(const std::filesystem::path& path);

}  // namespace kestrave
