#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "milli_clock/milli_clock.h"
#include "support/fake_ntp_server.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::FakeNtpServer;

constexpr auto AHEAD = 250ms;

// The real query and the real timing against a server on loopback: the first
// synchronisation at once, the next one 2 s later.
TEST(MilliClockNet, SynchronisesWithALocalServerAtRealTiming) {
  KESTRAVE_REQUIRE_SEALED_NETWORK();
  auto server = FakeNtpServer::start(AF_INET, [](std::span<const std::uint8_t> request) {
    return std::optional(FakeNtpServer::good_reply(request, AHEAD));
  });
  ASSERT_TRUE(server.ok()) << server.error().chain();
  const std::string host = server.value()->host();

  auto rt = Runtime::create();
  ASSERT_TRUE(rt.ok());
  MilliClockOptions options;
  options.load_servers = [host](bool) {
    return Result<std::vector<ServerEntry>>(std::vector<ServerEntry>{{"1.local", host}});
  };
  const auto before = std::chrono::steady_clock::now();
  MilliClock clock(rt.value().get(), options);

  const auto deadline = before + 20s;
  while (!clock.sync_state().next_sync && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const auto first = std::chrono::steady_clock::now();
  const ClockSyncState s = clock.sync_state();
  ASSERT_TRUE(s.last_sync) << s.error.value_or("no synchronisation in 20 s");
  EXPECT_EQ(s.error, std::nullopt);
  ASSERT_TRUE(s.rtt_us);
  // Loopback: the measured offset is the server's lead to within half the round
  // trip (the most an asymmetric delay can hide), plus the millisecond the round
  // trip was truncated to.
  const double bound = (static_cast<double>(*s.rtt_us) / 2000.0 + 1.0) * 1e6;
  EXPECT_NEAR(static_cast<double>(clock.offset_ns()), 250e6, bound);
  const auto corrected = clock.corrected_now().unix_ns() - LocalDateTime::now().unix_ns();
  EXPECT_NEAR(static_cast<double>(corrected), 250e6, bound + 1e6);
  // The first quick synchronisation is planned 2 s after the first one ended,
  // which happened between `before` and `first`.
  ASSERT_TRUE(s.next_sync);
  EXPECT_GE(*s.next_sync, before + 2s);
  EXPECT_LE(*s.next_sync, first + 2s);

  while (server.value()->requests() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(server.value()->requests(), 2);
  EXPECT_GE(std::chrono::steady_clock::now(), *s.next_sync) << "not before it was planned";
}

}  // namespace
}  // namespace kestrave
