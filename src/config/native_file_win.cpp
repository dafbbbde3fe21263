#include <cerrno>
#include <cstdio>

#include "config/native_file.h"
#include "text/utf8.h"

namespace kestrave {

std::string path_display_text(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  return utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
}

int write_whole_file(const std::filesystem::path& path, std::string_view contents) {
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return errno;
  int failure = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size()) failure = errno;
  if (std::fclose(file) != 0 && failure == 0) failure = errno;
  return failure;
}

}  // namespace kestrave
