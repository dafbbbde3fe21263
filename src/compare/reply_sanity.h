#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "compare/comparison_types.h"

namespace kestrave {

// What makes a reply unfit to set a clock by, by RFC 5905's sanity checks (§8,
// the reply's header as §7.3 defines it): such a reply is kept for the charts but
// never enters the clock filter.
enum class ReplyFault : std::uint8_t {
  None,
  LeapUnsynchronised,  // leap indicator 3
  BadStratum,          // 0 without a Kiss-o'-Death code, or 16 and above
  ReferenceTimeZero,   // the server's clock has never been set
  ReferenceTimeLater,  // reference time after the transmit time
};

ReplyFault reply_fault(const ComparisonSample& sample);

inline bool reply_is_sane(const ComparisonSample& sample) {
  return reply_fault(sample) == ReplyFault::None;
}

// Why the reply is unfit, in one sentence for the card's hover; empty when it is fit.
std::optional<std::string> unsynchronised_reason(const ComparisonSample& sample);

}  // namespace kestrave
