#include "error/error.h"

namespace kestrave {

Error Error::from_os(std::error_code code) {
  Error e(code.message());
  e.code_ = code;
  return e;
}

Error Error::from_errno(int errnum) {
  // errno values are the generic category everywhere; Windows' system category
  // holds Win32 error codes instead.
  return from_os(std::error_code(errnum, std::generic_category()));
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
