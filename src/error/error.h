#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace kestrave {

// A failure as a value: an outer message and an optional cause, which is an
// operating-system error or another Error. `message()` is the short display the
// program shows; `chain()` prints every link for diagnostics.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // An operating-system error; its message is the system's own text.
  static Error from_os(std::error_code code);
  static Error from_errno(int errnum);

  // The same error marked with what kind of failure it is: a code of a category
  // the program defines (an operating-system code stays in `os_code`), so that
  // callers can tell failures apart without reading the message.
  Error with_kind(std::error_code kind) && {
    kind_ = kind;
    return std::move(*this);
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  // The operating-system error code when this link is one.
  const std::optional<std::error_code>& os_code() const { return code_; }
  // The program's own kind of failure when this link has one (see `with_kind`).
  const std::optional<std::error_code>& kind() const { return kind_; }
  // "outer: cause: cause's cause".
  std::string chain() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;  // shared: error values are copied freely
  std::optional<std::error_code> code_;
  std::optional<std::error_code> kind_;
};

// Either a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success with no value, or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace kestrave
