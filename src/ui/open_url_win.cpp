/*
 * Converts the UTF-8 link to UTF-16 in two passes, one to measure and one to fill, then hands it
 * to the shell; a failed measurement or launch comes back as an Error.
 */
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "ui/open_url.h"

namespace kestrave::ui {

Status open_url(const std::string& url) {
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()),
                          nullptr, 0);
  // An empty link ends here too, since the call fails for a source length of zero.
  if (length <= 0) return Error("cannot open the link", Error("the link is not valid UTF-8"));
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()),
                      wide.data(), length);
  // The default browser, through the shell's "open" verb; returns once it has
  // been asked. Values above 32 mean success.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    return Error("cannot open the link",
                 Error::from_os(std::error_code(static_cast<int>(GetLastError()),
                                                std::system_category())));
  }
  return {};
}

}  // namespace kestrave::ui
