#include "monitor/failure_reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ntp/query_failure.h"
#include "nts/nts_failures.h"

namespace kestrave::monitor {
namespace {

TEST(FailureReasons, EveryErrorCountsUnderOneReasonOfTheFixedSet) {
  struct Case {
    std::string what;
    Error error;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {"time-out", Error("recv").with_kind(QueryFailure::TimedOut), REASON_TIMEOUT},
      {"time-out under an outer message",
       Error("query", Error("recv").with_kind(QueryFailure::TimedOut)), REASON_TIMEOUT},
      {"no address answered", Error("all").with_kind(QueryFailure::NoAddressAnswered),
       REASON_TIMEOUT},
      {"name not found", Error("dns").with_kind(QueryFailure::NameNotFound), REASON_RESOLVE},
      {"name without address", Error("dns").with_kind(QueryFailure::NameWithoutAddress),
       REASON_RESOLVE},
      {"clock stepped", Error("step").with_kind(QueryFailure::ClockStepped), REASON_CLOCK_STEP},
      {"short reply", Error("short").with_kind(QueryFailure::ReplyTooShort), REASON_BAD_REPLY},
      {"wrong mode", Error("mode").with_kind(QueryFailure::WrongMode), REASON_BAD_REPLY},
      {"not our request", Error("orig").with_kind(QueryFailure::NotOurRequest), REASON_BAD_REPLY},
      {"time stamp out of range", Error("ts").with_kind(QueryFailure::TimestampOutOfRange),
       REASON_BAD_REPLY},
      {"RATE", Error("kod").with_kind(make_kiss_error_code(KISS_RATE)), REASON_KISS_CODE},
      {"DENY under an outer message",
       Error("query", Error("kod").with_kind(make_kiss_error_code(KISS_DENY))), REASON_KISS_CODE},
      {"NTS certificate", Error(NTS_CERTIFICATE_UNTRUSTED, Error::from_errno(ECONNRESET)),
       REASON_NTS},
      {"NTS key exchange timed out",
       Error(NTS_KEY_EXCHANGE_FAILED, Error("recv").with_kind(QueryFailure::TimedOut)), REASON_NTS},
      {"NTS NAK", Error(NTS_NAK), REASON_NTS},
      {"port unreachable", Error("recv", Error::from_errno(ECONNREFUSED)), REASON_REFUSED},
      {"network unreachable", Error::from_errno(ENETUNREACH), REASON_REFUSED},
      {"nothing known", Error("query failed"), REASON_BAD_REPLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view reason = failure_reason_of(c.error);
    EXPECT_EQ(reason, c.reason);
    EXPECT_NE(std::find(FAILURE_REASONS.begin(), FAILURE_REASONS.end(), reason),
              FAILURE_REASONS.end());
  }
}

}  // namespace
}  // namespace kestrave::monitor
