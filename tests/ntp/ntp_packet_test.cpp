#include "ntp/ntp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kestrave {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

WallClock::time_point unix_time(nanoseconds since_epoch) {
  return WallClock::time_point(duration_cast<WallClock::duration>(since_epoch));
}

// 2036-02-07 06:28:16 UTC: NTP era 1 begins and the 32-bit seconds field wraps to 0.
constexpr seconds ERA1_START{(std::int64_t{1} << 32) - 2'208'988'800};

TEST(NtpTimestamp, EncodesSecondsFromNtpEpochAndFloorOfTheFraction) {
  struct Case {
    nanoseconds since_unix_epoch;
    NtpTimestamp expected;
  };
  const Case cases[] = {
      {0ns, {2'208'988'800u, 0}},
      {1s + 500ms, {2'208'988'801u, 0x8000'0000u}},
      // 1 ns is 4.294967296 units of 2^-32 s: rounded down to 4.
      {1ns, {2'208'988'800u, 4}},
      {999'999'999ns, {2'208'988'800u, 0xFFFF'FFFBu}},
      // 2026-12-16 02:00:00 UTC
      {seconds{1'797'386'400}, {static_cast<std::uint32_t>(1'797'386'400 + 2'208'988'800u), 0}},
      // The seconds field is taken modulo 2^32 after the rollover.
      {ERA1_START, {0, 0}},
      {ERA1_START + 3s + 250ms, {3, 0x4000'0000u}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_ntp_timestamp(unix_time(c.since_unix_epoch)), c.expected)
        << c.since_unix_epoch.count() << " ns";
  }
}

TEST(NtpTimestamp, ClockBeforeUnixEpochSendsTheEpoch) {
  EXPECT_EQ(to_ntp_timestamp(unix_time(-1ns)), (NtpTimestamp{2'208'988'800u, 0}));
  EXPECT_EQ(to_ntp_timestamp(unix_time(-hours(24 * 365 * 30))), (NtpTimestamp{2'208'988'800u, 0}));
}

TEST(NtpTimestamp, DecodesInTheEraNearestTheReference) {
  const WallClock::time_point now = unix_time(seconds{1'797'386'400});
  struct Case {
    const char* what;
    NtpTimestamp stamp;
    WallClock::time_point reference;
    nanoseconds expected_since_unix_epoch;
  };
  const Case cases[] = {
      {"era 0, same second", to_ntp_timestamp(now), now, seconds{1'797'386'400}},
      {"fraction rounds down to whole nanoseconds",
       {2'208'988'800u, 0xFFFF'FFFFu},
       unix_time(0s),
       999'999'999ns},
      {"half a second", {2'208'988'800u + 10, 0x8000'0000u}, unix_time(10s), 10s + 500ms},
      {"reply just after the 2036 rollover, t1 just before it",
       {2, 0x8000'0000u},
       unix_time(ERA1_START - 1s),
       ERA1_START + 2s + 500ms},
      {"reply just before the rollover, t1 just after it",
       {0xFFFF'FFFFu, 0},
       unix_time(ERA1_START + 1s),
       ERA1_START - 1s},
      {"before 1970 in era 0",
       {100, 0},
       unix_time(-seconds{2'208'988'000}),
       seconds{100} - seconds{2'208'988'800}},
      {"a zero stamp from a confused server lands in the nearer era, not an error",
       {0, 0},
       now,
       ERA1_START},
  };
  for (const Case& c : cases) {
    Result<WallClock::time_point> t = from_ntp_timestamp(c.stamp, c.reference);
    ASSERT_TRUE(t.ok()) << c.what << ": " << t.error().chain();
    EXPECT_EQ(duration_cast<nanoseconds>(t.value().time_since_epoch()), c.expected_since_unix_epoch)
        << c.what;
  }
}

TEST(NtpTimestamp, RoundTripsThroughTheWireWithinOneNanosecond) {
  for (const nanoseconds t : {1'797'386'400'123'456'789ns, nanoseconds{ERA1_START} + 7ns,
                              nanoseconds{ERA1_START} - 1ns}) {
    Result<WallClock::time_point> back =
        from_ntp_timestamp(to_ntp_timestamp(unix_time(t)), unix_time(t));
    ASSERT_TRUE(back.ok());
    const nanoseconds lost = t - duration_cast<nanoseconds>(back.value().time_since_epoch());
    EXPECT_GE(lost, 0ns);
    EXPECT_LE(lost, 1ns);
  }
}

TEST(NtpTimestamp, BeyondTheClockTypeIsAnErrorNotAWrap) {
  // Near the end of what a 64-bit nanosecond count holds (the year 2262), a reply
  // two hours ahead of t1 cannot be represented.
  const WallClock::time_point late = WallClock::time_point::max() - hours(1);
  NtpTimestamp stamp = to_ntp_timestamp(late);
  stamp.seconds += 7200;
  Result<WallClock::time_point> t = from_ntp_timestamp(stamp, late);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message(), "ntp timestamp out of range");
}

TEST(NtpRequest, IsVersion4ClientModeWithOnlyTheTransmitTimestamp) {
  const NtpPacket p = encode_request({0x0102'0304u, 0xA0B0'C0D0u});
  std::vector<std::uint8_t> expected(48, 0);
  expected[0] = 0x23;
  const std::uint8_t transmit[] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
  std::copy(std::begin(transmit), std::end(transmit), expected.begin() + 40);
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.end()), expected);
}

// A valid reply to a request whose transmit timestamp was SENT.
constexpr NtpTimestamp SENT = {0xE9A1'2345u, 0x1234'5678u};

std::vector<std::uint8_t> valid_reply() {
  std::vector<std::uint8_t> r(48, 0);
  r[0] = 0x24;
  r[1] = 2;
  const std::uint8_t originate[] = {0xE9, 0xA1, 0x23, 0x45, 0x12, 0x34, 0x56, 0x78};
  std::copy(std::begin(originate), std::end(originate), r.begin() + 24);
  const std::uint8_t receive[] = {0xE9, 0xA1, 0x23, 0x46, 0x80, 0, 0, 0};
  std::copy(std::begin(receive), std::end(receive), r.begin() + 32);
  const std::uint8_t transmit[] = {0xE9, 0xA1, 0x23, 0x46, 0xC0, 0, 0, 0};
  std::copy(std::begin(transmit), std::end(transmit), r.begin() + 40);
  return r;
}

TEST(NtpReply, DecodesTheFieldsItReads) {
  const NtpReply reply = decode_reply(valid_reply());
  EXPECT_EQ(reply.mode, 4);
  EXPECT_EQ(reply.stratum, 2);
  EXPECT_EQ(reply.originate, SENT);
  EXPECT_EQ(reply.receive, (NtpTimestamp{0xE9A1'2346u, 0x8000'0000u}));
  EXPECT_EQ(reply.transmit, (NtpTimestamp{0xE9A1'2346u, 0xC000'0000u}));
}

TEST(NtpReply, ReadsWhatTheServerSaysOfItsClock) {
  std::vector<std::uint8_t> r = valid_reply();
  r[0] = 0xE4;  // leap 3, version 4, mode 4
  r[2] = 6;     // poll 2^6 s
  r[3] = 0xEC;  // precision 2^-20 s
  const std::uint8_t root[] = {0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x21};
  std::copy(std::begin(root), std::end(root), r.begin() + 4);  // 1.5 s, 33/65536 s
  const std::uint8_t refid[] = {'G', 'P', 'S', 0};
  std::copy(std::begin(refid), std::end(refid), r.begin() + 12);
  const std::uint8_t reference[] = {0xE9, 0xA1, 0x23, 0x40, 0x40, 0, 0, 0};
  std::copy(std::begin(reference), std::end(reference), r.begin() + 16);

  const NtpReply reply = decode_reply(r);
  EXPECT_EQ(reply.leap, 3);
  EXPECT_EQ(reply.version, 4);
  EXPECT_EQ(reply.mode, 4);
  EXPECT_EQ(reply.reference, (NtpTimestamp{0xE9A1'2340u, 0x4000'0000u}));

  const WallClock::time_point t1 = unix_time(seconds{0xE9A1'2345u - 2'208'988'800});
  const ServerClockInfo info = server_clock_info(reply, t1);
  EXPECT_EQ(info.leap, 3);
  EXPECT_EQ(info.version, 4);
  EXPECT_EQ(info.poll, 6);
  EXPECT_EQ(info.precision, -20);
  // 16.16 fixed point: both are exact in a double.
  EXPECT_EQ(info.root_delay_s, 1.5);
  EXPECT_EQ(info.root_dispersion_s, 33.0 / 65536.0);
  EXPECT_EQ(info.reference_id, (std::array<std::uint8_t, 4>{'G', 'P', 'S', 0}));
  ASSERT_TRUE(info.reference_time.has_value());
  EXPECT_EQ(*info.reference_time, t1 - 5s + 250ms);

  // A reference timestamp of 0 means the server has never been synchronised.
  std::fill(r.begin() + 16, r.begin() + 24, 0);
  EXPECT_FALSE(server_clock_info(decode_reply(r), t1).reference_time.has_value());
}

TEST(NtpReply, ChecksLengthThenModeThenOriginate) {
  struct Case {
    const char* what;
    void (*change)(std::vector<std::uint8_t>&);
    const char* expected_error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"valid", [](auto&) {}, nullptr},
      {"47 bytes", [](auto& r) { r.resize(47); }, "short ntp packet"},
      {"empty", [](auto& r) { r.clear(); }, "short ntp packet"},
      {"short wins over a wrong mode",
       [](auto& r) {
         r[0] = 0x25;
         r.resize(47);
       },
       "short ntp packet"},
      {"longer than 48 bytes: the first 48 count", [](auto& r) { r.resize(68, 0xEE); }, nullptr},
      {"mode 5", [](auto& r) { r[0] = 0x25; }, "unexpected ntp mode=5"},
      {"mode 3 (our own request echoed)", [](auto& r) { r[0] = 0x23; }, "unexpected ntp mode=3"},
      {"mode 0", [](auto& r) { r[0] = 0xC0; }, "unexpected ntp mode=0"},
      {"mode 7", [](auto& r) { r[0] = 0x27; }, "unexpected ntp mode=7"},
      {"mode wins over the originate",
       [](auto& r) {
         r[0] = 0x25;
         r[24] ^= 1;
       },
       "unexpected ntp mode=5"},
      {"originate fraction off by one", [](auto& r) { r[31] ^= 1; }, "originate mismatch"},
      {"originate seconds off", [](auto& r) { r[27] ^= 1; }, "originate mismatch"},
      {"originate zero", [](auto& r) { std::fill(r.begin() + 24, r.begin() + 32, 0); },
       "originate mismatch"},
      {"leap 3 and version 3 are not examined", [](auto& r) { r[0] = 0xDC; }, nullptr},
      {"stratum 0 is not one of these checks", [](auto& r) { r[1] = 0; }, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> r = valid_reply();
    c.change(r);
    const Status s = check_reply(r, SENT);
    if (c.expected_error == nullptr) {
      EXPECT_TRUE(s.ok()) << c.what << ": " << s.error().chain();
    } else {
      ASSERT_FALSE(s.ok()) << c.what;
      EXPECT_EQ(s.error().message(), c.expected_error) << c.what;
      EXPECT_EQ(s.error().cause(), nullptr) << c.what;
    }
  }
}

TEST(NtpReply, StratumZeroIsKissOfDeath) {
  std::vector<std::uint8_t> r = valid_reply();
  EXPECT_TRUE(check_stratum(decode_reply(r)).ok());
  r[1] = 0;
  const Status s = check_stratum(decode_reply(r));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "invalid stratum=0 (Kiss-o-Death)");
  r[1] = 255;
  EXPECT_TRUE(check_stratum(decode_reply(r)).ok());
}

}  // namespace
}  // namespace kestrave
