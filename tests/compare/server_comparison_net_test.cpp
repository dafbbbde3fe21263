// Comparison runs against real sockets: fake servers that count what reaches them,
// and chronyd with a clock five seconds ahead.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "compare/apply_until.h"
#include "compare/server_comparison.h"
#include "ntp/query_failure.h"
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
  // Every server answered or failed: a failure says why instead of waiting out the limit.
  ASSERT_TRUE(apply_until(*c, [&] {
    return std::all_of(servers.begin(), servers.end(), [&](const ServerEntry& s) {
      const ServerHistory& h = c->histories().at(s.label);
      return h.last || !h.failure.empty();
    });
  }));
  for (const ServerEntry& s : servers) {
    EXPECT_TRUE(c->histories().at(s.label).last)
        << s.label << ": " << c->histories().at(s.label).failure;
  }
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

// A server that answers "DENY" is asked once per run, one that answers "RATE"
// at ever wider spacing; the next run starts afresh.
TEST_F(ServerComparisonNetTest, KissOfDeathRepliesSpaceOrStopTheQueries) {
  auto good = testing::FakeNtpServer::start(AF_INET, testing::answer_correctly);
  auto rate = testing::FakeNtpServer::start(AF_INET, testing::send_kiss(KISS_RATE));
  auto deny = testing::FakeNtpServer::start(AF_INET, testing::send_kiss(KISS_DENY));
  ASSERT_TRUE(good.ok() && rate.ok() && deny.ok());
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  auto c = ServerComparison::create(*runtime.value(), {{"1.Good", good.value()->host()},
                                                       {"2.Rate", rate.value()->host()},
                                                       {"3.Deny", deny.value()->host()}});
  c->cycle_interval_secs = 1;
  c->cycle_count = 6;
  const auto results = [&](const char* label) {
    const ServerFigures& f = c->histories().at(label).stats.figures();
    return f.answered + f.failed;
  };
  for (int run = 1; run <= 2; ++run) {
    c->start_run();
    // Cycles 0 to 5: RATE asked in 0 and 2 (then every 4 cycles, from 6 on).
    ASSERT_TRUE(apply_until(
        *c, [&] { return good.value()->requests() == 6 * run && results("1.Good") == 6; }));
    std::this_thread::sleep_for(1500ms);  // what would come after the last cycle
    c->apply_pending_results();
    EXPECT_EQ(good.value()->requests(), 6 * run);
    EXPECT_EQ(rate.value()->requests(), 2 * run);
    EXPECT_EQ(deny.value()->requests(), 1 * run);
    EXPECT_EQ(results("2.Rate"), 2u);
    EXPECT_EQ(results("3.Deny"), 1u);
    EXPECT_EQ(c->histories().at("3.Deny").failure,
              "Kiss-o'-Death DENY: the server refused service");
    EXPECT_FALSE(c->histories().at("3.Deny").last);
    EXPECT_EQ(c->histories().at("2.Rate").failure, "Kiss-o'-Death RATE");
  }
}

}  // namespace
}  // namespace kestrave
