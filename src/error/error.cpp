#include "error/error.h"

#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace kestrave {

Error Error::from_os(std::error_code code) {
  Error e(code.message());
  e.code_ = code;
  return e;
}

Error Error::from_errno(int errnum) {
#ifdef _WIN32
  // Windows' system category holds Win32 error codes, not errno values.
  return from_os(std::error_code(errnum, std::generic_category()));
#else
  return from_os(std::error_code(errnum, std::system_category()));
#endif
}

Error Error::from_last_socket_error() {
#ifdef _WIN32
  return from_os(std::error_code(WSAGetLastError(), std::system_category()));
#else
  return from_errno(errno);
#endif
}

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) {
    out += ": ";
    out += c->message();
  }
  return out;
}

}  // namespace kestrave
