#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrave {

// The path as it can be shown in a message: what does not decode becomes U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// Creates or truncates `path` and writes `contents` in full: 0, or the errno
// value of the first failure.
int write_whole_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace kestrave
