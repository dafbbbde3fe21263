// Comparison runs against real sockets: fake servers that count what reaches them,
// and chronyd with a clock five seconds ahead.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "compare/apply_until.h"
#include "compare/server_comparison.h"
#include "support/chronyd.h"
#include "support/fake_ntp_server.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

using testing::apply_until;

class ServerComparisonNetTest : public ::testing::Test {
 protected:
  void SetUp() override { KESTRAVE_REQUIRE_SEALED_NETWORK(); }
};

TEST_F(ServerComparisonNetTest, TenServersSeeAtMostEightQueriesAtOnce) {
  std::atomic<int> in_flight{0}, peak{0};
  // Each server holds its answer for 300 ms, counting the requests it holds.
  const testing::NtpResponder slow = [&](std::span<const std::uint8_t> request) {
    const int now = ++in_flight;
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(300ms);
    --in_flight;
    return std::optional(testing::FakeNtpServer::good_reply(request));
  };
  std::vector<std::unique_ptr<testing::FakeNtpServer>> fakes;
  std::vector<ServerEntry> servers;
  for (int i = 0; i < 10; ++i) {
    auto fake = testing::FakeNtpServer::start(AF_INET, slow);
    ASSERT_TRUE(fake.ok()) << fake.error().chain();
    servers.push_back({"S" + std::to_string(i), fake.value()->host()});
    fakes.push_back(std::move(fake).value());
  }
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  auto c = ServerComparison::create(*runtime.value(), servers);
  c->cycle_count = 1;
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] {
    return std::all_of(servers.begin(), servers.end(),
                       [&](const ServerEntry& s) { return c->histories().at(s.label).last; });
  }));
  EXPECT_EQ(peak.load(), 8);
  for (const auto& f : fakes) EXPECT_EQ(f->requests(), 1);
}

TEST_F(ServerComparisonNetTest, AServerFiveSecondsAheadShowsFiveThousandMilliseconds) {
  const std::string faketime = testing::libfaketime_path();
  ASSERT_FALSE(faketime.empty()) << "libfaketime is not installed (scripts/install-deps)";
  auto server = testing::ChronydServer::start(
      {.stratum = 3, .environment = {"LD_PRELOAD=" + faketime, "FAKETIME=+5"}});
  ASSERT_TRUE(server.ok()) << server.error().chain();
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  auto c = ServerComparison::create(
      *runtime.value(), {{"1.Ahead", "127.0.0.1:" + std::to_string(server.value()->port())}});
  c->cycle_count = 1;
  c->start_run();
  const ServerHistory& h = c->histories().at("1.Ahead");
  ASSERT_TRUE(apply_until(*c, [&] { return h.last.has_value(); }));
  // However slow the machine, the error of one exchange is at most half its delay.
  const double delay_ms = h.last->delay_s * 1000;
  EXPECT_NEAR(h.last->offset_s * 1000, 5000.0, std::max(5.0, delay_ms / 2 + 1)) << delay_ms;
  EXPECT_EQ(h.last->stratum, 3);
  EXPECT_EQ(h.samples.size(), 1u);
}

}  // namespace
}  // namespace kestrave
