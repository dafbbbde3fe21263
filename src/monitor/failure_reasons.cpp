#include "monitor/failure_reasons.h"

#include "ntp/query_failure.h"

namespace kestrave::monitor {
namespace {

std::string_view reason_of_kind(QueryFailure kind) {
  switch (kind) {
    case QueryFailure::TimedOut:
    case QueryFailure::NoAddressAnswered:
      return REASON_TIMEOUT;
    case QueryFailure::NameNotFound:
    case QueryFailure::NameWithoutAddress:
      return REASON_RESOLVE;
    case QueryFailure::ClockStepped:
      return REASON_CLOCK_STEP;
    case QueryFailure::ReplyTooShort:
    case QueryFailure::WrongMode:
    case QueryFailure::NotOurRequest:
    case QueryFailure::TimestampOutOfRange:
      return REASON_BAD_REPLY;
  }
  return REASON_BAD_REPLY;
}

}  // namespace

std::string_view failure_reason_of(const Error& error) {
  if (kiss_code(error)) return REASON_KISS_CODE;
  if (error.message().starts_with("NTS:")) return REASON_NTS;
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() && e->kind()->category() == query_failure_category()) {
      return reason_of_kind(static_cast<QueryFailure>(e->kind()->value()));
    }
  }
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->os_code()) return REASON_REFUSED;
  }
  return REASON_BAD_REPLY;
}

}  // namespace kestrave::monitor
