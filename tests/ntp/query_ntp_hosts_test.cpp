// query_ntp on a name with an IPv6 and an IPv4 address. Runs through
// with-hosts-file, which gives it its own /etc/hosts: "kestrave-dual.test" is
// ::1 first, then 127.0.0.1. A fake server listens on the same port at each.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "ntp/ntp.h"
#include "support/fake_ntp_server.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using testing::FakeNtpServer;
using testing::NtpResponder;

constexpr const char* DUAL_NAME = "kestrave-dual.test";
constexpr auto TIMEOUT = 200ms;

bool hosts_file_in_place() {
  std::ifstream in("/etc/hosts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find(DUAL_NAME) != std::string::npos;
}

NtpResponder answer_with_mode(std::uint8_t first_byte) {
  return [first_byte](std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> reply = FakeNtpServer::good_reply(request);
    reply[0] = first_byte;
    return std::optional(reply);
  };
}

NtpResponder answer_short() {
  return [](std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> reply = FakeNtpServer::good_reply(request);
    reply.resize(47);
    return std::optional(reply);
  };
}

// Fake servers on 127.0.0.1:P and [::1]:P, and the order their requests came in.
class DualStack : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRAVE_REQUIRE_SEALED_NETWORK();
    // Without the test's own hosts file the name would go to a DNS server.
    if (!hosts_file_in_place()) GTEST_SKIP() << "run through with-hosts-file";
  }

  void serve(NtpResponder on_v4, NtpResponder on_v6) {
    for (int tries = 0; tries < 20 && !v6_; ++tries) {
      auto v4 = FakeNtpServer::start(AF_INET, record(4, on_v4));
      ASSERT_TRUE(v4.ok()) << v4.error().chain();
      auto v6 = FakeNtpServer::start(AF_INET6, record(6, on_v6), v4.value()->port());
      if (!v6.ok()) continue;  // that port is taken on ::1; pick another
      v4_ = std::move(v4.value());
      v6_ = std::move(v6.value());
    }
    ASSERT_TRUE(v6_) << "no port free on both loopback addresses";
  }

  std::string host() const { return std::string(DUAL_NAME) + ":" + std::to_string(v4_->port()); }

  // 4 or 6 for each request, in arrival order, as decimal digits.
  std::string arrivals() const {
    std::string out;
    for (int i = 0; i < count_.load(); ++i) out += static_cast<char>('0' + order_[i].load());
    return out;
  }

  std::unique_ptr<FakeNtpServer> v4_;
  std::unique_ptr<FakeNtpServer> v6_;

 private:
  NtpResponder record(int family, NtpResponder responder) {
    return [this, family, responder](std::span<const std::uint8_t> request) {
      const int slot = count_.fetch_add(1);
      if (slot < static_cast<int>(order_.size())) order_[slot] = family;
      return responder(request);
    };
  }

  std::array<std::atomic<int>, 8> order_{};
  std::atomic<int> count_{0};
};

TEST_F(DualStack, Ipv4IsTriedFirstThoughTheNameListsIpv6First) {
  serve(testing::answer_correctly, testing::answer_correctly);
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(arrivals(), "4");
}

TEST_F(DualStack, FirstAddressFailingAndSecondSucceedingIsASuccess) {
  serve(answer_with_mode(0x25), answer_with_mode(0x24));
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(arrivals(), "46");
}

TEST_F(DualStack, SilentFirstAddressAndAnsweringSecondIsASuccess) {
  serve(testing::stay_silent, testing::answer_correctly);
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(arrivals(), "46");
}

TEST_F(DualStack, TwoSilentAddressesCostTwoTimeOutsAndReportTheSecond) {
  serve(testing::stay_silent, testing::stay_silent);
  const auto start = std::chrono::steady_clock::now();
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().os_code().has_value()) << r.error().chain();
  EXPECT_TRUE(r.error().os_code()->value() == EAGAIN || r.error().os_code()->value() == EWOULDBLOCK)
      << r.error().chain();
  EXPECT_EQ(arrivals(), "46");
  // Loose bounds: two receive time-outs, not one and not a retry loop.
  EXPECT_GE(elapsed, 2 * TIMEOUT - 20ms);
  EXPECT_LT(elapsed, 10 * TIMEOUT);
}

TEST_F(DualStack, OnlyTheLastAttemptsErrorIsKept) {
  serve(answer_with_mode(0x25), answer_short());
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "short ntp packet");
  EXPECT_EQ(arrivals(), "46");
}

TEST_F(DualStack, TimeOutFirstThenAWrongModeReportsTheMode) {
  serve(testing::stay_silent, answer_with_mode(0x25));
  Result<NtpSample> r = query_ntp(host(), TIMEOUT);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "unexpected ntp mode=5");
  EXPECT_EQ(arrivals(), "46");
}

TEST_F(DualStack, TheNameWithoutAPortIsAskedAtPort123) {
  auto server = FakeNtpServer::start(AF_INET, testing::answer_correctly, 123);
  if (!server.ok()) GTEST_SKIP() << "cannot serve on port 123: " << server.error().chain();
  Result<NtpSample> r = query_ntp(DUAL_NAME, TIMEOUT);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(server.value()->requests(), 1);
}

}  // namespace
}  // namespace kestrave
