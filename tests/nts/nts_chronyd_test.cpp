// The NTS client against real peers: chronyd serving NTS on loopback ports with
// certificates made here, trusted through a bundle bind-mounted over the system's.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ntp/ntp.h"
#include "nts/nts_client.h"
#include "nts/nts_failures.h"
#include "nts_peers.h"
#include "support/fake_ntp_server.h"
#include "support/kernel_time_stamps.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::Certificate;
using testing::ChronydNtsServer;

double as_ms(int128_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// Three certificates: one for localhost and one for another name, both trusted,
// and one for localhost that nothing vouches for; "localhost" on both families.
// Made and mounted once for the whole process, in a mount namespace of its own;
// removed at its exit.
struct Certificates {
  testing::TempFolder folder;
  Certificate trusted;
  Certificate other_name;
  Certificate untrusted;
  std::string error;

  Certificates() {
    auto make = [&](const char* stem, const char* name) {
      Result<Certificate> c = testing::make_certificate(folder.path(), stem, name);
      if (!c) error = c.error().chain();
      return c ? c.value() : Certificate{};
    };
    trusted = make("trusted", "localhost");
    other_name = make("other-name", "kestrave-other.test");
    untrusted = make("untrusted", "localhost");
    if (!error.empty()) return;
    if (Status p = testing::enter_private_mount_namespace(); !p) {
      error = p.error().chain();
      return;
    }
    Status s = testing::trust_only({trusted.certificate, other_name.certificate}, folder.path());
    if (!s) error = s.error().chain();
    Status h = testing::localhost_on_both_families(folder.path());
    if (!h) error = h.error().chain();
  }
};

const Certificates& certificates() {
  static const Certificates made;
  return made;
}

class NtsChronyd : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRAVE_REQUIRE_SEALED_NETWORK();
    ASSERT_TRUE(certificates().error.empty()) << certificates().error;
  }

  const Certificate& trusted_ = certificates().trusted;
  const Certificate& other_name_ = certificates().other_name;
  const Certificate& untrusted_ = certificates().untrusted;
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

// The NTS exchange takes t1 and t4 as the plain one does: the system's stamps
// of the datagrams, not the reads of a thread held up around them (see the plain
// exchange's test of the same name).
TEST_F(NtsChronyd, TimesAreTheSystemsStampsOfTheDatagrams) {
  const testing::ArrivalStamping stamping;
  ASSERT_TRUE(stamping.on()) << "the system does not stamp arriving datagrams";
  auto server = ChronydNtsServer::start(trusted_);
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  ASSERT_TRUE(client.query(server.value()->host(), 2s).ok());  // the key exchange
  testing::HeldUpClocks clocks(1s);
  Result<NtpSample> r = client.query(server.value()->host(), 10s, clocks.clocks);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_TRUE(r.value().authenticated);
  ASSERT_EQ(clocks.wall_reads.size(), 2u);
  EXPECT_LT(clocks.wall_reads[0], r.value().t1);
  EXPECT_LT(r.value().t1, r.value().t4);
  EXPECT_LT(r.value().t4, clocks.wall_reads[1]);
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

// The clock's worker and the comparison's queries share one client: one key
// exchange serves all, and no cookie is used twice (chronyd would not mind, so
// the count of cookies is what shows it).
TEST_F(NtsChronyd, ParallelQueriesShareOneKeyExchange) {
  auto server = ChronydNtsServer::start(trusted_);
  ASSERT_TRUE(server.ok()) << server.error().chain();
  NtsClient client;
  const std::string host = server.value()->host();
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        Result<NtpSample> r = client.query(host, 3s);
        if (r.ok() && r.value().authenticated) ++good;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 24);
  EXPECT_EQ(client.holding(host).key_exchanges, 1);
  EXPECT_EQ(client.holding(host).cookies, 8u);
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

// A fake server on 127.0.0.1 at chronyd's NTP port (chronyd itself on ::1 and
// 127.0.0.2), so that the key exchange is real and every NTP exchange passes
// through `respond`, which may relay to chronyd, alter or replace the reply.
class NtsThroughFake : public NtsChronyd {
 protected:
  void SetUp() override {
    NtsChronyd::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto server = ChronydNtsServer::start(trusted_, {}, true);
    ASSERT_TRUE(server.ok()) << server.error().chain();
    chronyd_ = std::move(server).value();
    auto fake = testing::FakeNtpServer::start(
        AF_INET,
        [this](std::span<const std::uint8_t> request) -> std::optional<std::vector<std::uint8_t>> {
          std::lock_guard guard(lock_);
          return respond_(request);
        },
        chronyd_->ntp_port());
    ASSERT_TRUE(fake.ok()) << fake.error().chain();
    fake_ = std::move(fake).value();
    host_ = chronyd_->host();
  }

  void respond_with(testing::NtpResponder respond) {
    std::lock_guard guard(lock_);
    respond_ = std::move(respond);
  }
  std::optional<std::vector<std::uint8_t>> relay(std::span<const std::uint8_t> request) {
    return testing::relay_to_ipv6(request, chronyd_->ntp_port());
  }

  std::unique_ptr<ChronydNtsServer> chronyd_;
  std::unique_ptr<testing::FakeNtpServer> fake_;
  std::string host_;
  std::mutex lock_;
  testing::NtpResponder respond_ = [this](std::span<const std::uint8_t> request) {
    return relay(request);
  };
};

TEST_F(NtsThroughFake, RelayedRepliesAuthenticate) {
  NtsClient client;
  Result<NtpSample> r = client.query(host_, 2s);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_TRUE(r.value().authenticated);
  EXPECT_EQ(fake_->requests(), 1);
}

TEST_F(NtsThroughFake, AnAlteredReplyIsNoSampleAndTheJarRefillsAfterIt) {
  NtsClient client;
  ASSERT_TRUE(client.query(host_, 2s).ok());
  // A man in the middle moves the server's transmit timestamp by one second.
  respond_with([this](std::span<const std::uint8_t> request) {
    std::optional<std::vector<std::uint8_t>> reply = relay(request);
    if (reply && reply->size() > 43) (*reply)[43] ^= 1;
    return reply;
  });
  for (int i = 0; i < 3; ++i) {
    Result<NtpSample> r = client.query(host_, 2s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), NTS_NOT_AUTHENTICATED) << r.error().chain();
  }
  EXPECT_EQ(client.holding(host_).cookies, 5u);
  // Placeholders ask for the lost cookies back.
  respond_with([this](std::span<const std::uint8_t> request) { return relay(request); });
  ASSERT_TRUE(client.query(host_, 2s).ok());
  EXPECT_EQ(client.holding(host_).cookies, 8u);
  EXPECT_EQ(client.holding(host_).key_exchanges, 1);
}

TEST_F(NtsThroughFake, APlainReplyToAnNtsRequestIsNoSample) {
  respond_with(testing::answer_correctly);
  NtsClient client;
  Result<NtpSample> r = client.query(host_, 2s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_NOT_AUTHENTICATED) << r.error().chain();
}

// The Unique Identifier of a request: the first extension field's body.
std::vector<std::uint8_t> unique_id_of(std::span<const std::uint8_t> request) {
  return {request.begin() + 52, request.begin() + 52 + 32};
}

TEST_F(NtsThroughFake, ANakMakesTheNextQueryNegotiateAgain) {
  NtsClient client;
  ASSERT_TRUE(client.query(host_, 2s).ok());
  respond_with([](std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> nak(48, 0);
    nak[0] = 0x24;  // mode 4, stratum 0
    std::copy(request.begin() + 40, request.begin() + 48, nak.begin() + 24);
    const char code[] = "NTSN";
    std::copy(code, code + 4, nak.begin() + 12);
    const std::vector<std::uint8_t> id = unique_id_of(request);
    nak.insert(nak.end(), {0x01, 0x04, 0, 36});
    nak.insert(nak.end(), id.begin(), id.end());
    return nak;
  });
  Result<NtpSample> r = client.query(host_, 2s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), NTS_NAK) << r.error().chain();
  EXPECT_FALSE(client.holding(host_).keyed);
  respond_with([this](std::span<const std::uint8_t> request) { return relay(request); });
  ASSERT_TRUE(client.query(host_, 2s).ok());
  EXPECT_EQ(client.holding(host_).key_exchanges, 2);
}

TEST_F(NtsThroughFake, RunningOutOfCookiesNegotiatesAgain) {
  NtsClient client;
  ASSERT_TRUE(client.query(host_, 2s).ok());
  respond_with(testing::stay_silent);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(client.query(host_, 100ms).ok());
  EXPECT_EQ(client.holding(host_).cookies, 0u);
  respond_with([this](std::span<const std::uint8_t> request) { return relay(request); });
  Result<NtpSample> r = client.query(host_, 2s);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(client.holding(host_).key_exchanges, 2);
  EXPECT_EQ(client.holding(host_).cookies, 8u);
}

// A TCP peer on 127.0.0.1 that accepts one connection and then stalls (holds it
// open, silent) or answers garbage and closes.
class BadTlsPeer {
 public:
  explicit BadTlsPeer(bool garbage) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, garbage] {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      if (garbage) {
        const std::vector<std::uint8_t> junk(4096, 0x16);
        (void)!send(peer, junk.data(), junk.size(), MSG_NOSIGNAL);
        close(peer);
      } else {
        connection_ = peer;
      }
    });
  }
  ~BadTlsPeer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    if (connection_ >= 0) close(connection_);
    close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(NtsChronyd, AStalledOrBabblingKeyExchangePeerIsCutOff) {
  for (bool garbage : {false, true}) {
    BadTlsPeer peer(garbage);
    ASSERT_NE(peer.port(), 0);
    NtsClient client;
    Result<NtpSample> r = client.query("nts://127.0.0.1:" + std::to_string(peer.port()), 300ms);
    ASSERT_FALSE(r.ok()) << garbage;
    EXPECT_EQ(r.error().message(), NTS_KEY_EXCHANGE_FAILED) << r.error().chain();
  }
}

}  // namespace
}  // namespace kestrave
