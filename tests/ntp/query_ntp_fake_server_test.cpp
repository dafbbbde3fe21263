// query_ntp against a fake server on loopback: every fault a real server never makes.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ntp/ntp.h"
#include "ntp/query_failure.h"
#include "support/fake_ntp_server.h"
#include "support/kernel_time_stamps.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::FakeNtpServer;
using testing::NtpResponder;

constexpr auto TIMEOUT = 200ms;

// A responder that answers correctly and then applies `change` to the reply.
template <class Change>
NtpResponder answer_with(Change change) {
  return [change](std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> reply = FakeNtpServer::good_reply(request);
    change(reply);
    return std::optional(reply);
  };
}

std::unique_ptr<FakeNtpServer> serve(int family, NtpResponder responder) {
  auto server = FakeNtpServer::start(family, std::move(responder));
  EXPECT_TRUE(server.ok()) << server.error().chain();
  return server.ok() ? std::move(server.value()) : nullptr;
}

bool is_timeout(const Error& e) {
  return e.os_code() && (e.os_code()->value() == EAGAIN || e.os_code()->value() == EWOULDBLOCK);
}

class QueryNtpFakeServer : public ::testing::Test {
 protected:
  void SetUp() override { KESTRAVE_REQUIRE_SEALED_NETWORK(); }
};

TEST_F(QueryNtpFakeServer, GoodReplyGivesASampleOnBothFamilies) {
  for (int family : {AF_INET, AF_INET6}) {
    auto server = serve(family, answer_with([](auto& r) { r[1] = 3; }));
    ASSERT_TRUE(server);
    Result<NtpSample> r = query_ntp(server->host(), TIMEOUT);
    ASSERT_TRUE(r.ok()) << server->host() << ": " << r.error().chain();
    const NtpSample& s = r.value();
    EXPECT_EQ(s.stratum, 3);
    EXPECT_LE(s.t1, s.t2);
    EXPECT_LE(s.t2, s.t3);
    EXPECT_LE(s.t3, s.t4);
    EXPECT_LT(s.t4 - s.t1, 5s);
    EXPECT_EQ(server->requests(), 1);
  }
}

TEST_F(QueryNtpFakeServer, OffsetFollowsTheServersClock) {
  auto server = serve(AF_INET, [](std::span<const std::uint8_t> request) {
    return std::optional(FakeNtpServer::good_reply(request, 2500ms));
  });
  ASSERT_TRUE(server);
  Result<NtpSample> r = query_ntp(server->host(), 2s);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  const OffsetAndDelay od = offset_and_delay(r.value());
  // The fake stamps with the real clock plus 2.5 s; loopback and scheduling add at
  // most a small fraction of a second.
  EXPECT_GT(od.offset_ns, 2'000'000'000);
  EXPECT_LT(od.offset_ns, 3'000'000'000);
  EXPECT_GE(od.delay_ns, 0);
}

TEST_F(QueryNtpFakeServer, TheRequestIsA48ByteClientPacketStampedWithTheReadBeforeTheSend) {
  std::atomic<bool> well_formed{false};
  std::atomic<std::uint64_t> transmit{0};
  auto server = serve(AF_INET, [&](std::span<const std::uint8_t> request) {
    bool ok = request.size() == 48 && request[0] == 0x23;
    for (std::size_t i = 1; i < 40 && ok; ++i) ok = request[i] == 0;
    well_formed = ok;
    std::uint64_t stamp = 0;
    for (std::size_t i = 40; i < 48 && ok; ++i) stamp = stamp << 8 | request[i];
    transmit = stamp;
    return std::optional(FakeNtpServer::good_reply(request));
  });
  ASSERT_TRUE(server);
  std::vector<WallClock::time_point> reads;
  ExchangeClocks clocks;
  clocks.wall = [&] { return reads.emplace_back(WallClock::now()); };
  Result<NtpSample> r = query_ntp_with_clocks(server->host(), TIMEOUT, clocks);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  ASSERT_TRUE(well_formed);
  ASSERT_FALSE(reads.empty());
  const std::uint64_t read_ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(reads.front().time_since_epoch())
          .count());
  const std::uint64_t seconds = read_ns / 1'000'000'000 + 2'208'988'800;
  const std::uint64_t fraction = ((read_ns % 1'000'000'000) << 32) / 1'000'000'000;
  EXPECT_EQ(transmit.load(), (seconds & 0xFFFF'FFFF) << 32 | fraction);
  // t1 is when the request left: the system's stamp after the read, or the read.
  EXPECT_LE(reads.front(), r.value().t1);
}

TEST_F(QueryNtpFakeServer, LeavesNoSocketOpen) {
  auto good = serve(AF_INET, testing::answer_correctly);
  auto bad = serve(AF_INET6, answer_with([](auto& r) { r[0] = 0x25; }));
  ASSERT_TRUE(good && bad);
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(query_ntp(good->host(), TIMEOUT).ok());
    EXPECT_FALSE(query_ntp(bad->host(), TIMEOUT).ok());
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(QueryNtpFakeServer, RejectedRepliesGiveTheirMessage) {
  struct Case {
    const char* what;
    void (*change)(std::vector<std::uint8_t>&);
    const char* expected_error;  // nullptr: accepted
    const char* reason = "";     // what a person is told
  };
  const Case cases[] = {
      {"47-byte reply", [](auto& r) { r.resize(47); }, "short ntp packet", "reply too short"},
      {"mode 5", [](auto& r) { r[0] = 0x25; }, "unexpected ntp mode=5", "wrong mode"},
      {"originate differs only in the fraction", [](auto& r) { r[31] ^= 0x01; },
       "originate mismatch", "reply not for our request"},
      {"stratum 0 with everything else valid", [](auto& r) { r[1] = 0; },
       "invalid stratum=0 (Kiss-o-Death)", "Kiss-o'-Death 0x00000000"},
      {"leap 3 with version 3", [](auto& r) { r[0] = 0xDC; }, nullptr},
      {"version 3", [](auto& r) { r[0] = 0x1C; }, nullptr},
      {"extension fields after the 48 bytes", [](auto& r) { r.resize(48 + 20, 0xAB); }, nullptr},
      {"a 1500-byte datagram", [](auto& r) { r.resize(1500, 0xCD); }, nullptr},
  };
  for (const Case& c : cases) {
    auto server = serve(AF_INET, answer_with(c.change));
    ASSERT_TRUE(server);
    Result<NtpSample> r = query_ntp(server->host(), TIMEOUT);
    if (c.expected_error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.what << ": " << r.error().chain();
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error().chain(), c.expected_error) << c.what;
      EXPECT_EQ(failure_reason(r.error()), c.reason) << c.what;
    }
    EXPECT_EQ(server->requests(), 1) << c.what << ": one datagram per attempt, no retry";
  }
}

// The kiss code stays readable from the error; a person reads it, or its bytes
// in hexadecimal when they are not printable.
TEST_F(QueryNtpFakeServer, KissOfDeathCarriesItsCode) {
  struct Case {
    KissCode code;
    const char* reason;
  };
  const Case cases[] = {
      {KISS_RATE, "Kiss-o'-Death RATE"},
      {KISS_DENY, "Kiss-o'-Death DENY: the server refused service"},
      {KISS_RSTR, "Kiss-o'-Death RSTR: the server refused service"},
      {{'A', 'C', 'S', 'T'}, "Kiss-o'-Death ACST"},
      {{'R', 'A', 'T', 0x7F}, "Kiss-o'-Death 0x5241547F"},
      {{0xE3, 0x81, 0x82, ' '}, "Kiss-o'-Death 0xE3818220"},
  };
  for (const Case& c : cases) {
    auto server = serve(AF_INET, testing::send_kiss(c.code));
    ASSERT_TRUE(server);
    Result<NtpSample> r = query_ntp(server->host(), TIMEOUT);
    ASSERT_FALSE(r.ok()) << c.reason;
    EXPECT_EQ(r.error().message(), "invalid stratum=0 (Kiss-o-Death)");
    EXPECT_EQ(kiss_code(r.error()), c.code) << c.reason;
    EXPECT_EQ(failure_reason(r.error()), c.reason);
  }
}

TEST_F(QueryNtpFakeServer, SilenceCostsOneReceiveTimeOut) {
  auto server = serve(AF_INET6, testing::stay_silent);
  ASSERT_TRUE(server);
  const auto start = std::chrono::steady_clock::now();
  Result<NtpSample> r = query_ntp(server->host(), TIMEOUT);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(is_timeout(r.error())) << r.error().chain();
  EXPECT_EQ(r.error().cause(), nullptr);
  EXPECT_EQ(failure_reason(r.error()), "time-out");
  EXPECT_GE(elapsed, TIMEOUT - 10ms);
  EXPECT_LT(elapsed, 10 * TIMEOUT);  // loose: sanitizers and a busy machine
  EXPECT_EQ(server->requests(), 1);
}

TEST_F(QueryNtpFakeServer, NoListenerFailsWithTheSystemsError) {
  // A port nobody serves: loopback answers with port unreachable at once.
  std::uint16_t closed_port = 0;
  {
    auto server = serve(AF_INET, testing::stay_silent);
    ASSERT_TRUE(server);
    closed_port = server->port();
  }
  Result<NtpSample> r = query_ntp("127.0.0.1:" + std::to_string(closed_port), 2s);
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().os_code().has_value()) << r.error().chain();
  EXPECT_EQ(r.error().os_code()->value(), ECONNREFUSED) << r.error().chain();
  EXPECT_EQ(failure_reason(r.error()), r.error().message());  // the system's own text
  EXPECT_FALSE(kiss_code(r.error()));
}

TEST_F(QueryNtpFakeServer, ZeroTimeOutIsRefusedInsteadOfWaitingForever) {
  auto server = serve(AF_INET, testing::stay_silent);
  ASSERT_TRUE(server);
  Result<NtpSample> r = query_ntp(server->host(), 0ns);
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().os_code().has_value());
  EXPECT_EQ(r.error().os_code()->value(), EINVAL);
  EXPECT_EQ(server->requests(), 0);
}

TEST_F(QueryNtpFakeServer, SubMicrosecondTimeOutStillTimesOut) {
  auto server = serve(AF_INET, testing::stay_silent);
  ASSERT_TRUE(server);
  Result<NtpSample> r = query_ntp(server->host(), 1ns);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(is_timeout(r.error())) << r.error().chain();
}

TEST_F(QueryNtpFakeServer, AWallClockStepDuringTheExchangeIsNoSample) {
  for (const auto step : {17s, -17s}) {
    SCOPED_TRACE(step.count());
    auto server = serve(AF_INET, testing::answer_correctly);
    ASSERT_TRUE(server);
    // The first read (t1) is the real time; every later one is stepped.
    int reads = 0;
    ExchangeClocks clocks;
    clocks.wall = [&] { return WallClock::now() + (reads++ == 0 ? 0s : step); };
    Result<NtpSample> r = query_ntp_with_clocks(server->host(), 2s, clocks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "local clock stepped during the exchange");
    EXPECT_EQ(server->requests(), 1);
  }
}

TEST_F(QueryNtpFakeServer, ReceiveTimeLiesWithinTheExchange) {
  auto server = serve(AF_INET, testing::answer_correctly);
  ASSERT_TRUE(server);
  const WallClock::time_point before = WallClock::now();
  Result<NtpSample> r = query_ntp(server->host(), 2s);
  const WallClock::time_point after = WallClock::now();
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_LE(before, r.value().t1);
  EXPECT_LT(r.value().t1, r.value().t4);
  EXPECT_LE(r.value().t4, after);
}

// t1 and t4 are the system's stamps of the datagrams, not the thread's clock
// reads around the send and the receive: here the injected clocks (wall and
// monotonic alike, so that no step shows) read a second early before the send
// and a second late after the receive, as a thread held up that long would. A
// sample made of the reads would have t1 and t4 exactly on them.
TEST_F(QueryNtpFakeServer, TimesAreTheSystemsStampsOfTheDatagrams) {
  const testing::ArrivalStamping stamping;
  ASSERT_TRUE(stamping.on()) << "the system does not stamp arriving datagrams";
  constexpr auto HELD_UP = 1s;
  for (int family : {AF_INET, AF_INET6}) {
    auto server = serve(family, testing::answer_correctly);
    ASSERT_TRUE(server);
    testing::HeldUpClocks clocks(HELD_UP);
    Result<NtpSample> r = query_ntp_with_clocks(server->host(), 10s, clocks.clocks);
    ASSERT_TRUE(r.ok()) << server->host() << ": " << r.error().chain();
    ASSERT_EQ(clocks.wall_reads.size(), 2u);
    EXPECT_LT(clocks.wall_reads[0], r.value().t1) << server->host();
    EXPECT_LT(r.value().t1, r.value().t4) << server->host();
    EXPECT_LT(r.value().t4, clocks.wall_reads[1]) << server->host();
  }
}

TEST_F(QueryNtpFakeServer, RunsOnSeveralThreadsAtOnce) {
  auto server = serve(AF_INET, testing::answer_correctly);
  ASSERT_TRUE(server);
  std::atomic<int> successes{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        if (query_ntp(server->host(), 2s).ok()) ++successes;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes, 40);
  EXPECT_EQ(server->requests(), 40);
}

}  // namespace
}  // namespace kestrave
