// query_ntp against a real, independent server: chronyd on a loopback port.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ntp/ntp.h"
#include "support/chronyd.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::ChronydServer;

constexpr int STRATUM = 7;

// The sample of least delay among a few: the one whose offset the network and the
// scheduler disturbed least, so a busy machine does not fail the test.
OffsetAndDelay best_of(const std::string& host, int tries, std::uint8_t* stratum) {
  OffsetAndDelay best{0, 0};
  bool any = false;
  for (int i = 0; i < tries; ++i) {
    Result<NtpSample> r = query_ntp(host, 1s);
    EXPECT_TRUE(r.ok()) << host << ": " << r.error().chain();
    if (!r.ok()) continue;
    *stratum = r.value().stratum;
    const OffsetAndDelay od = offset_and_delay(r.value());
    EXPECT_GE(od.delay_ns, 0) << host;
    if (!any || od.delay_ns < best.delay_ns) best = od;
    any = true;
  }
  return best;
}

double as_ms(int128_t ns) {
  return static_cast<double>(ns) / 1e6;
}

class QueryNtpChronyd : public ::testing::Test {
 protected:
  void SetUp() override { KESTRAVE_REQUIRE_SEALED_NETWORK(); }
};

TEST_F(QueryNtpChronyd, AgreesWithTheLocalClockOnBothFamilies) {
  auto server = ChronydServer::start({.stratum = STRATUM, .environment = {}});
  ASSERT_TRUE(server.ok()) << server.error().chain();
  const std::string port = std::to_string(server.value()->port());
  for (const std::string& host : {"127.0.0.1:" + port, "[::1]:" + port}) {
    std::uint8_t stratum = 0;
    const OffsetAndDelay od = best_of(host, 5, &stratum);
    EXPECT_EQ(stratum, STRATUM) << host;
    // Same machine, same clock: what is left is our own error.
    EXPECT_LT(std::abs(as_ms(od.offset_ns)), 1.0) << host;
    EXPECT_LT(as_ms(od.delay_ns), 100.0) << host;
  }
}

TEST_F(QueryNtpChronyd, MeasuresAServerClockFiveSecondsAhead) {
  const std::string faketime = testing::libfaketime_path();
  ASSERT_FALSE(faketime.empty()) << "libfaketime is not installed (scripts/install-deps)";
  auto server = ChronydServer::start(
      {.stratum = STRATUM, .environment = {"LD_PRELOAD=" + faketime, "FAKETIME=+5"}});
  ASSERT_TRUE(server.ok()) << server.error().chain();
  std::uint8_t stratum = 0;
  const OffsetAndDelay od =
      best_of("127.0.0.1:" + std::to_string(server.value()->port()), 5, &stratum);
  EXPECT_EQ(stratum, STRATUM);
  EXPECT_NEAR(as_ms(od.offset_ns), 5000.0, 5.0);
}

}  // namespace
}  // namespace kestrave
