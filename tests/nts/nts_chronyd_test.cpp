// The NTS client against real peers: chronyd serving NTS on loopback ports with
// certificates made here, trusted through a bundle bind-mounted over the system's.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ntp/ntp.h"
#include "nts/nts_client.h"
#include "nts/nts_failures.h"
#include "nts_peers.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::Certificate;
using testing::ChronydNtsServer;

double as_ms(int128_t ns) { return static_cast<double>(ns) / 1e6; }

// Three certificates: one for localhost and one for another name, both trusted,
// and one for localhost that nothing vouches for.
class NtsChronyd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    auto make = [](const char* stem, const char* name) {
      Result<Certificate> c = testing::make_certificate(folder_->path(), stem, name);
      if (!c) setup_error_ = c.error().chain();
      return c ? c.value() : Certificate{};
    };
    trusted_ = make("trusted", "localhost");
    other_name_ = make("other-name", "kestrave-other.test");
    untrusted_ = make("untrusted", "localhost");
    if (setup_error_.empty()) {
      Status s = testing::trust_only({trusted_.certificate, other_name_.certificate},
                                     folder_->path());
      if (!s) setup_error_ = s.error().chain();
    }
  }
  static void TearDownTestSuite() { delete folder_; }

  void SetUp() override {
    KESTRAVE_REQUIRE_SEALED_NETWORK();
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
  }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline std::string setup_error_;
  static inline Certificate trusted_;
  static inline Certificate other_name_;
  static inline Certificate untrusted_;
};

TEST_F(NtsChronyd, AuthenticatedSamplesOfAServerFiveSecondsAhead) {
  const std::string faketime = testing::libfaketime_path();
  ASSERT_FALSE(faketime.empty()) << "libfaketime is not installed (scripts/install-deps)";
  auto server = ChronydNtsServer::start(trusted_, {"LD_PRELOAD=" + faketime, "FAKETIME=+5"});
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  double best_delay = 1e9;
  double offset = 0;
  for (int i = 0; i < 5; ++i) {
    Result<NtpSample> r = client.query(server.value()->host(), 2s);
    ASSERT_TRUE(r.ok()) << r.error().chain() << "\n" << server.value()->process().log();
    EXPECT_TRUE(r.value().authenticated);
    EXPECT_EQ(r.value().stratum, 8);
    const OffsetAndDelay od = offset_and_delay(r.value());
    if (as_ms(od.delay_ns) < best_delay) {
      best_delay = as_ms(od.delay_ns);
      offset = as_ms(od.offset_ns);
    }
  }
  EXPECT_NEAR(offset, 5000.0, 5.0);
  EXPECT_EQ(client.holding(server.value()->host()).key_exchanges, 1);
}

// Each reply brings a fresh cookie for the one spent, so far more queries than
// the first batch of eight need no second key exchange.
TEST_F(NtsChronyd, CookiesRenewBeyondTheFirstBatch) {
  auto server = ChronydNtsServer::start(trusted_);
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  const std::string host = server.value()->host();
  for (int i = 0; i < 20; ++i) {
    Result<NtpSample> r = client.query(host, 2s);
    ASSERT_TRUE(r.ok()) << i << ": " << r.error().chain();
    EXPECT_TRUE(r.value().authenticated);
    EXPECT_EQ(client.holding(host).cookies, 8u) << i;
  }
  EXPECT_EQ(client.holding(host).key_exchanges, 1);
  // By address too: the certificate names 127.0.0.1 and ::1.
  for (const char* address : {"127.0.0.1", "[::1]"}) {
    const std::string by_address =
        std::string("nts://") + address + ":" + std::to_string(server.value()->ke_port());
    Result<NtpSample> r = client.query(by_address, 2s);
    EXPECT_TRUE(r.ok()) << by_address << ": " << (r.ok() ? "" : r.error().chain());
  }
}

TEST_F(NtsChronyd, ACertificateNothingVouchesForFails) {
  auto server = ChronydNtsServer::start(untrusted_);
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  Result<NtpSample> r = client.query(server.value()->host(), 2s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_CERTIFICATE_UNTRUSTED) << r.error().chain();
  EXPECT_FALSE(client.holding(server.value()->host()).keyed);
}

TEST_F(NtsChronyd, ATrustedCertificateForAnotherNameFails) {
  auto server = ChronydNtsServer::start(other_name_);
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  Result<NtpSample> r = client.query(server.value()->host(), 2s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_CERTIFICATE_WRONG_NAME) << r.error().chain();
}

}  // namespace
}  // namespace kestrave
