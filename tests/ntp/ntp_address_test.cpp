#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntp/address.h"
#include "ntp/query_failure.h"
#include "ntp/system_sockets.h"  // the resolver's error codes

namespace kestrave {
namespace {

SocketAddress v4(const char* text) {
  SocketAddress a;
  EXPECT_TRUE(SocketAddress::parse_ipv4(text, 0, a)) << text;
  return a;
}

SocketAddress v6(const char* text) {
  SocketAddress a;
  EXPECT_TRUE(SocketAddress::parse_ipv6(text, 0, a)) << text;
  return a;
}

std::vector<std::string> texts(const std::vector<SocketAddress>& addresses) {
  std::vector<std::string> out;
  for (const SocketAddress& a : addresses) out.push_back(a.to_string());
  return out;
}

// A resolver stand-in that records what it was asked and never touches the network.
struct ScriptedResolver {
  LookUpResult answer;
  std::vector<std::string> asked;

  HostLookUp look_up() {
    return [this](const std::string& name) {
      asked.push_back(name);
      return answer;
    };
  }
};

TEST(NtpAddressText, AddsThePortOnlyWhenThereIsNoColon) {
  EXPECT_EQ(ntp_address_text("timehost"), "timehost:123");
  EXPECT_EQ(ntp_address_text("timehost:4123"), "timehost:4123");
  EXPECT_EQ(ntp_address_text("192.0.2.1"), "192.0.2.1:123");
  EXPECT_EQ(ntp_address_text("[2001:db8::1]:123"), "[2001:db8::1]:123");
  // An unbracketed IPv6 address has colons, so it is left alone (and is then malformed).
  EXPECT_EQ(ntp_address_text("2001:db8::1"), "2001:db8::1");
}

TEST(NtpResolve, LiteralAddressesAreTakenWithoutALookUp) {
  struct Case {
    const char* host;
    const char* expected;
  };
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1:123"},
      {"192.0.2.1:4123", "192.0.2.1:4123"},
      {"[2001:db8::1]:123", "[2001:db8::1]:123"},
      {"[::1]:0", "[::1]:0"},
      {"127.0.0.1:65535", "127.0.0.1:65535"},
  };
  for (const Case& c : cases) {
    ScriptedResolver resolver;
    Result<std::vector<SocketAddress>> r = resolve_ntp_host(c.host, resolver.look_up());
    ASSERT_TRUE(r.ok()) << c.host << ": " << r.error().chain();
    EXPECT_EQ(texts(r.value()), std::vector<std::string>{c.expected}) << c.host;
    EXPECT_TRUE(resolver.asked.empty()) << c.host;
  }
}

TEST(NtpResolve, NamesAreLookedUpWithTheirPortAndTriedIpv4First) {
  ScriptedResolver resolver;
  resolver.answer = {0, {v6("2001:db8::1"), v4("192.0.2.1"), v6("::1"), v4("192.0.2.2")}};
  Result<std::vector<SocketAddress>> r = resolve_ntp_host("timehost", resolver.look_up());
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(resolver.asked, std::vector<std::string>{"timehost"});
  EXPECT_EQ(texts(r.value()), (std::vector<std::string>{"192.0.2.1:123", "192.0.2.2:123",
                                                        "[2001:db8::1]:123", "[::1]:123"}));

  resolver.asked.clear();
  r = resolve_ntp_host("timehost:4123", resolver.look_up());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(resolver.asked, std::vector<std::string>{"timehost"});
  EXPECT_EQ(r.value().front().to_string(), "192.0.2.1:4123");
}

TEST(NtpResolve, EveryAddressKeepsTheResolversOrderOnceEachUpToTheLimit) {
  ScriptedResolver resolver;
  resolver.answer = {
      0, {v6("2001:db8::1"), v4("192.0.2.1"), v6("2001:db8::1"), v4("192.0.2.2"), v4("192.0.2.3")}};
  Result<std::vector<SocketAddress>> r =
      resolve_every_address("pool.test:4123", 16, resolver.look_up());
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(texts(r.value()), (std::vector<std::string>{"[2001:db8::1]:4123", "192.0.2.1:4123",
                                                        "192.0.2.2:4123", "192.0.2.3:4123"}));
  r = resolve_every_address("pool.test", 2, resolver.look_up());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texts(r.value()), (std::vector<std::string>{"[2001:db8::1]:123", "192.0.2.1:123"}));

  resolver.answer = {0, {}};
  r = resolve_every_address("empty.test", 16, resolver.look_up());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(failure_reason(r.error()), "name has no address");
}

TEST(NtpResolve, ResolverErrorsAreChainedUnderTheHostAsGiven) {
  ScriptedResolver resolver;
  resolver.answer = {EAI_NONAME, {}};
  Result<std::vector<SocketAddress>> r = resolve_ntp_host("nowhere", resolver.look_up());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "DNS解決に失敗: nowhere");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->message(), "名前解決失敗");
  ASSERT_NE(r.error().cause()->cause(), nullptr);
  EXPECT_EQ(r.error().cause()->cause()->message(), gai_strerror(EAI_NONAME));
  EXPECT_EQ(failure_reason(r.error()), "name not found");
}

TEST(NtpResolve, NoAddressIsItsOwnError) {
  ScriptedResolver resolver;
  resolver.answer = {0, {}};
  Result<std::vector<SocketAddress>> r = resolve_ntp_host("empty.example:9", resolver.look_up());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "DNS解決に失敗: empty.example:9: アドレス解決なし: empty.example:9");
  EXPECT_EQ(failure_reason(r.error()), "name has no address");
}

TEST(NtpResolve, MalformedTextsFailAsResolverErrorsWithoutALookUp) {
  for (const char* host : {"timehost:", "timehost:65536", "timehost:99999999", "timehost:12a",
                           "timehost:-1", "[2001:db8::1]", "[2001:db8::1]:x", "[not-v6]:123",
                           "[192.0.2.1]:123", "2001:db8::1", ":123", "::1"}) {
    ScriptedResolver resolver;
    Result<std::vector<SocketAddress>> r = resolve_ntp_host(host, resolver.look_up());
    ASSERT_FALSE(r.ok()) << host;
    EXPECT_EQ(r.error().message(), "DNS解決に失敗: " + std::string(host));
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->message(), "名前解決失敗") << host;
    ASSERT_NE(r.error().cause()->cause(), nullptr) << host;
    EXPECT_FALSE(r.error().cause()->cause()->message().empty()) << host;
    EXPECT_TRUE(resolver.asked.empty()) << host;
  }
}

}  // namespace
}  // namespace kestrave
