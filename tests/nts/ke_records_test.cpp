#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nts/ke_records.h"
#include "nts/nts_failures.h"

namespace kestrave {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One record: critical bit and type, then the body.
Bytes record(std::uint16_t type, const Bytes& body, bool critical = true) {
  const std::uint16_t raw = static_cast<std::uint16_t>(type | (critical ? 0x8000 : 0));
  Bytes out = {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw),
               static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes NTPV4 = record(1, {0, 0});
const Bytes SIV = record(4, {0, 15});
const Bytes END = record(0, {});
Bytes cookie(std::uint8_t fill, std::size_t size = 4) { return record(5, Bytes(size, fill), false); }

TEST(KeRecords, RequestOffersNtpv4AndAesSivThenEnds) {
  EXPECT_EQ(encode_ke_request(), (Bytes{0x80, 1, 0, 2, 0, 0,    //
                                        0x80, 4, 0, 2, 0, 15,   //
                                        0x80, 0, 0, 0}));
}

TEST(KeRecords, TakesCookiesAndTheNtpServerAndPort) {
  const Bytes answer = join({NTPV4, SIV, record(6, {'t', 'i', 'm', 'e', '.', 'x'}, false),
                             record(7, {0x12, 0x34}, false), cookie(1), cookie(2, 100), END});
  Result<KeResponse> r = decode_ke_response(answer);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  ASSERT_EQ(r.value().cookies.size(), 2u);
  EXPECT_EQ(r.value().cookies[0], Bytes(4, 1));
  EXPECT_EQ(r.value().cookies[1], Bytes(100, 2));
  EXPECT_EQ(r.value().ntp_server, "time.x");
  EXPECT_EQ(r.value().ntp_port, 0x1234);

  Result<KeResponse> plain = decode_ke_response(join({SIV, cookie(1), NTPV4, END}));
  ASSERT_TRUE(plain.ok()) << plain.error().chain();
  EXPECT_FALSE(plain.value().ntp_server);
  EXPECT_FALSE(plain.value().ntp_port);
}

TEST(KeRecords, KeepsAtMostOneJarOfCookies) {
  Bytes answer = join({NTPV4, SIV});
  for (std::uint8_t i = 0; i < 12; ++i) answer = join({answer, cookie(i)});
  answer = join({answer, END});
  Result<KeResponse> r = decode_ke_response(answer);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().cookies.size(), COOKIE_JAR_CAPACITY);
  EXPECT_EQ(r.value().cookies.back(), Bytes(4, 7));
}

TEST(KeRecords, UnknownRecordsAreIgnoredUnlessCritical) {
  EXPECT_TRUE(decode_ke_response(join({NTPV4, SIV, record(300, {1, 2}, false), cookie(1), END})).ok());
  Result<KeResponse> r = decode_ke_response(join({NTPV4, SIV, record(300, {1, 2}), cookie(1), END}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_KEY_EXCHANGE_FAILED);
}

TEST(KeRecords, FailuresCarryTheirReason) {
  struct Case {
    const char* what;
    Bytes answer;
    const char* reason;
  };
  const Case cases[] = {
      {"error record", join({record(2, {0, 1}), END}), NTS_KEY_EXCHANGE_REFUSED},
      {"warning record", join({NTPV4, SIV, record(3, {0, 0}), cookie(1), END}),
       NTS_KEY_EXCHANGE_REFUSED},
      {"no protocol in common", join({record(1, {}), SIV, cookie(1), END}),
       NTS_KEY_EXCHANGE_REFUSED},
      {"no algorithm in common", join({NTPV4, record(4, {}), END}), NTS_NO_COMMON_ALGORITHM},
      {"an algorithm not offered", join({NTPV4, record(4, {0, 30}), cookie(1), END}),
       NTS_NO_COMMON_ALGORITHM},
      {"no algorithm record", join({NTPV4, cookie(1), END}), NTS_NO_COMMON_ALGORITHM},
      {"another protocol", join({record(1, {0x80, 0}), SIV, cookie(1), END}),
       NTS_KEY_EXCHANGE_FAILED},
      {"two protocols", join({record(1, {0, 0, 0, 0}), SIV, cookie(1), END}),
       NTS_KEY_EXCHANGE_FAILED},
      {"no protocol record", join({SIV, cookie(1), END}), NTS_KEY_EXCHANGE_FAILED},
      {"protocol record twice", join({NTPV4, NTPV4, SIV, cookie(1), END}), NTS_KEY_EXCHANGE_FAILED},
      {"no cookie", join({NTPV4, SIV, END}), NTS_KEY_EXCHANGE_FAILED},
      {"empty cookie", join({NTPV4, SIV, record(5, {}), END}), NTS_KEY_EXCHANGE_FAILED},
      {"no end", join({NTPV4, SIV, cookie(1)}), NTS_KEY_EXCHANGE_FAILED},
      {"end with a body", join({NTPV4, SIV, cookie(1), record(0, {0})}), NTS_KEY_EXCHANGE_FAILED},
      {"bytes after the end", join({NTPV4, SIV, cookie(1), END, {0}}), NTS_KEY_EXCHANGE_FAILED},
      {"record past the end", join({NTPV4, SIV, {0, 5, 0, 9, 1}}), NTS_KEY_EXCHANGE_FAILED},
      {"half a header", join({NTPV4, SIV, cookie(1), {0x80}}), NTS_KEY_EXCHANGE_FAILED},
      {"port of one byte", join({NTPV4, SIV, record(7, {1}), cookie(1), END}),
       NTS_KEY_EXCHANGE_FAILED},
      {"port zero", join({NTPV4, SIV, record(7, {0, 0}), cookie(1), END}), NTS_KEY_EXCHANGE_FAILED},
      {"server name with a space", join({NTPV4, SIV, record(6, {'a', ' ', 'b'}), cookie(1), END}),
       NTS_KEY_EXCHANGE_FAILED},
      {"empty server name", join({NTPV4, SIV, record(6, {}), cookie(1), END}),
       NTS_KEY_EXCHANGE_FAILED},
      {"nothing", {}, NTS_KEY_EXCHANGE_FAILED},
  };
  for (const Case& c : cases) {
    Result<KeResponse> r = decode_ke_response(c.answer);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().message(), c.reason) << c.what << ": " << r.error().chain();
  }
}

TEST(KeRecords, AbsurdLengthsAreRejectedNotBuffered) {
  // A header that claims a body longer than any answer may be: complete at once
  // (so the reader stops) and rejected.
  Bytes big = record(5, {}, false);
  big[2] = 0xff;
  big[3] = 0xff;
  const Bytes over = join({NTPV4, SIV, cookie(1, 100), big});
  EXPECT_TRUE(ke_response_complete(over));
  EXPECT_FALSE(decode_ke_response(over).ok());
  // A single oversized cookie that fits the answer is still too big for a datagram.
  const Bytes huge_cookie = join({NTPV4, SIV, cookie(1, 65535), END});
  Result<KeResponse> r = decode_ke_response(huge_cookie);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_KEY_EXCHANGE_FAILED);
}

TEST(KeRecords, CompleteOnlyOnceEndOfMessageHasArrived) {
  const Bytes whole = join({NTPV4, SIV, cookie(1), END});
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(ke_response_complete({whole.data(), n})) << n;
  EXPECT_TRUE(ke_response_complete(whole));
}

}  // namespace
}  // namespace kestrave
