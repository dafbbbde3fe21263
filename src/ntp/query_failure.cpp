#include "ntp/query_failure.h"

#include <cstdio>

namespace kestrave {
namespace {

class QueryFailureCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ntp query"; }
  std::string message(int value) const override {
    return query_failure_text(static_cast<QueryFailure>(value));
  }
};

// The value is the four bytes of the code, first byte highest.
class KissCodeCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ntp kiss code"; }
  std::string message(int value) const override {
    const auto bits = static_cast<std::uint32_t>(value);
    return "Kiss-o'-Death " +
           kiss_code_text({static_cast<std::uint8_t>(bits >> 24),
                           static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
  }
};

const KissCodeCategory& kiss_category() {
  static const KissCodeCategory category;
  return category;
}

}  // namespace

const std::error_category& query_failure_category() {
  static const QueryFailureCategory category;
  return category;
}

std::error_code make_error_code(QueryFailure failure) {
  return {static_cast<int>(failure), query_failure_category()};
}

std::string query_failure_text(QueryFailure failure) {
  switch (failure) {
    case QueryFailure::TimedOut:
      return "time-out";
    case QueryFailure::NameNotFound:
      return "name not found";
    case QueryFailure::NameWithoutAddress:
      return "name has no address";
    case QueryFailure::NoAddressAnswered:
      return "no address answered";
    case QueryFailure::ReplyTooShort:
      return "reply too short";
    case QueryFailure::WrongMode:
      return "wrong mode";
    case QueryFailure::NotOurRequest:
      return "reply not for our request";
    case QueryFailure::ClockStepped:
      return "local clock stepped during the exchange";
    case QueryFailure::TimestampOutOfRange:
      return "time stamp out of range";
  }
  return "query failed";
}

std::error_code make_kiss_error_code(KissCode code) {
  const std::uint32_t bits = std::uint32_t{code[0]} << 24 | std::uint32_t{code[1]} << 16 |
                             std::uint32_t{code[2]} << 8 | std::uint32_t{code[3]};
  return {static_cast<int>(bits), kiss_category()};
}

std::optional<KissCode> kiss_code(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (!e->kind() || e->kind()->category() != kiss_category()) continue;
    const auto bits = static_cast<std::uint32_t>(e->kind()->value());
    return KissCode{static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                    static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
  }
  return std::nullopt;
}

std::string kiss_code_text(KissCode code) {
  bool printable = true;
  for (const std::uint8_t b : code) printable = printable && b >= 0x20 && b < 0x7F;
  if (printable) return std::string(code.begin(), code.end());
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%02X%02X%02X%02X", code[0], code[1], code[2], code[3]);
  return hex;
}

bool refuses_service(KissCode code) {
  return code == KISS_DENY || code == KISS_RSTR;
}

std::string failure_reason(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (!e->kind()) continue;
    if (e->kind()->category() == query_failure_category()) return e->kind()->message();
    if (e->kind()->category() == kiss_category()) {
      std::string text = e->kind()->message();
      if (const auto code = kiss_code(*e); code && refuses_service(*code)) {
        text += ": the server refused service";
      }
      return text;
    }
  }
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->os_code()) return e->message();
  }
  return error.message();
}

}  // namespace kestrave
