// The few words a card shows under "LOST" for each way a query fails.

#include "nts/failure_summary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ntp/query_failure.h"
#include "nts/nts_failures.h"

namespace kestrave {
namespace {

TEST(ShortFailureReason, NamesTheFailureInAFewWords) {
  const Error timed_out = Error::from_errno(EAGAIN).with_kind(QueryFailure::TimedOut);
  const Error tls = Error("certificate verify failed", Error("self-signed certificate"));
  struct Case {
    const char* what;
    Error error;
    std::string expected;
  };
  const Case cases[] = {
      {"silent server", timed_out, "no reply"},
      {"silent server behind a name", Error("127.0.0.1:123", timed_out), "no reply"},
      {"kiss RATE", Error("kiss").with_kind(make_kiss_error_code(KISS_RATE)), "Kiss-o'-Death RATE"},
      {"kiss DENY", Error("kiss").with_kind(make_kiss_error_code(KISS_DENY)), "Kiss-o'-Death DENY"},
      {"unprintable kiss", Error("kiss").with_kind(make_kiss_error_code({0, 0xFF, 'A', 'B'})),
       "Kiss-o'-Death 0x00FF4142"},
      {"untrusted certificate", Error(NTS_CERTIFICATE_UNTRUSTED, tls), "certificate not trusted"},
      {"certificate for another name", Error(NTS_CERTIFICATE_WRONG_NAME, tls),
       "certificate for another name"},
      // The NTS step that failed says more than the time-out under it.
      {"key exchange timed out", Error(NTS_KEY_EXCHANGE_FAILED, timed_out), "key exchange failed"},
      {"forged reply", Error(NTS_NOT_AUTHENTICATED, Error("bad tag")), "reply not authenticated"},
      {"NAK", Error(NTS_NAK), "cookie refused (NAK)"},
      {"unknown name", Error("pool.invalid").with_kind(QueryFailure::NameNotFound),
       "name not found"},
      {"clock stepped", Error("x").with_kind(QueryFailure::ClockStepped), "local clock stepped"},
      {"short reply", Error("x").with_kind(QueryFailure::ReplyTooShort), "reply too short"},
      // Without a kind, the system's own words, else the message.
      {"refused", Error("send", Error::from_errno(ECONNREFUSED)),
       Error::from_errno(ECONNREFUSED).message()},
      {"anything else", Error("query failed"), "query failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(short_failure_reason(c.error), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kestrave
