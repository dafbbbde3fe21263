#include "compare/reply_sanity.h"

#include <chrono>

#include "compare/verdict_texts.h"

namespace kestrave {

ReplyFault reply_fault(const ComparisonSample& s) {
  if (s.server.leap == 3) return ReplyFault::LeapUnsynchronised;
  if (s.stratum == 0 || s.stratum >= 16) return ReplyFault::BadStratum;
  if (!s.server.reference_time) return ReplyFault::ReferenceTimeZero;
  if (*s.server.reference_time > s.server_transmit) return ReplyFault::ReferenceTimeLater;
  return ReplyFault::None;
}

std::optional<std::string> unsynchronised_reason(const ComparisonSample& s) {
  switch (reply_fault(s)) {
    case ReplyFault::None:
      return std::nullopt;
    case ReplyFault::LeapUnsynchronised:
      return std::string(leap_unsynchronised_reason());
    case ReplyFault::BadStratum:
      return stratum_reason(s.stratum);
    case ReplyFault::ReferenceTimeZero:
      return std::string(reference_time_zero_reason());
    case ReplyFault::ReferenceTimeLater:
      break;
  }
  return reference_time_later_reason(
      std::chrono::duration<double>(*s.server.reference_time - s.server_transmit).count());
}

}  // namespace kestrave
