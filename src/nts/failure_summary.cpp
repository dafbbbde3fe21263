#include "nts/failure_summary.h"

#include <optional>
#include <string_view>

#include "ntp/query_failure.h"
#include "nts/nts_failures.h"

namespace kestrave {
namespace {

// The short form of one NTS failure's message, or nothing for another message.
std::optional<std::string> nts_summary(const std::string& message) {
  struct Summary {
    const char* message;
    const char* text;
  };
  static constexpr Summary SUMMARIES[] = {
      {NTS_CERTIFICATE_UNTRUSTED, "certificate not trusted"},
      {NTS_CERTIFICATE_WRONG_NAME, "certificate for another name"},
      {NTS_KEY_EXCHANGE_FAILED, "key exchange failed"},
      {NTS_KEY_EXCHANGE_REFUSED, "key exchange refused"},
      {NTS_NO_COMMON_ALGORITHM, "no common algorithm"},
      {NTS_NOT_AUTHENTICATED, "reply not authenticated"},
      {NTS_NAK, "cookie refused (NAK)"},
  };
  for (const Summary& s : SUMMARIES) {
    if (message == s.message) return s.text;
  }
  return std::nullopt;
}

std::string kind_summary(const Error& link) {
  if (link.kind()->category() == query_failure_category()) {
    switch (static_cast<QueryFailure>(link.kind()->value())) {
      case QueryFailure::TimedOut:
        return "no reply";
      case QueryFailure::ClockStepped:
        return "local clock stepped";
      default:
        return link.kind()->message();
    }
  }
  return link.kind()->message();  // a kiss code: "Kiss-o'-Death RATE"
}

}  // namespace

std::string short_failure_reason(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (std::optional<std::string> nts = nts_summary(e->message())) return *nts;
    if (e->kind()) return kind_summary(*e);
  }
  return failure_reason(error);
}

}  // namespace kestrave
