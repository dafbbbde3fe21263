#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "error/error.h"

namespace kestrave {

// The kinds of failure a query tells apart, marked on its error with
// `Error::with_kind`. A new kind (a secured exchange's own failures, say) is one
// enumerator here and one text in `query_failure_text`.
enum class QueryFailure {
  TimedOut = 1,
  NameNotFound,
  NameWithoutAddress,
  NoAddressAnswered,
  ReplyTooShort,
  WrongMode,
  NotOurRequest,
  ClockStepped,
  TimestampOutOfRange,
};

const std::error_category& query_failure_category();
std::error_code make_error_code(QueryFailure failure);

// The short plain text a person reads for one kind of failure.
std::string query_failure_text(QueryFailure failure);

// The four bytes of a Kiss-o'-Death reply's reference identifier, e.g. "RATE".
using KissCode = std::array<std::uint8_t, 4>;

// A kiss code as an error kind of its own category.
std::error_code make_kiss_error_code(KissCode code);
// The kiss code of the first link of `error` that carries one.
std::optional<KissCode> kiss_code(const Error& error);
// "RATE" when all four bytes are printable ASCII, else hexadecimal ("0x00FF4142").
std::string kiss_code_text(KissCode code);
// The server tells the client to stop asking it ("DENY", "RSTR").
bool refuses_service(KissCode code);
inline constexpr KissCode KISS_RATE{'R', 'A', 'T', 'E'};
inline constexpr KissCode KISS_DENY{'D', 'E', 'N', 'Y'};
inline constexpr KissCode KISS_RSTR{'R', 'S', 'T', 'R'};

// Why a query failed, in a short plain text: the text of the first marked kind
// in the chain ("time-out", "Kiss-o'-Death RATE", …), else the operating
// system's text of the first system error, else the outer message.
std::string failure_reason(const Error& error);

}  // namespace kestrave

template <>
struct std::is_error_code_enum<kestrave::QueryFailure> : std::true_type {};
