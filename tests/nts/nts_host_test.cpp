/*
 * Checks how a host setting is turned into an NTS server name and port: whether it asks for NTS at
 * all, what parse_nts_host() takes from it and what it refuses, and how a name and port are joined
 * again. The cases are plain strings and need no network.
 */
#include <gtest/gtest.h>

#include "nts/nts_host.h"

namespace kestrave {
namespace {

TEST(NtsHost, OnlyTheNtsSchemeAsksForNts) {
  EXPECT_TRUE(is_nts_host("nts://time.example"));
  EXPECT_TRUE(is_nts_host("NTS://time.example"));
  EXPECT_FALSE(is_nts_host("time.example"));
  EXPECT_FALSE(is_nts_host("nts:/time.example"));
  EXPECT_FALSE(is_nts_host("ntp://time.example"));
  EXPECT_FALSE(is_nts_host(""));
}

TEST(NtsHost, NamesAndPorts) {
  struct Case {
    const char* host;
    const char* name;
    std::uint16_t port;
  };
  // With no port given, the result is 4460. The scheme matches in either case while the name keeps
  // its own, and the brackets around an IPv6 address are dropped.
  for (const Case& c : {
           Case{"nts://time.example", "time.example", 4460},
           Case{"nts://time.example:4461", "time.example", 4461},
           Case{"Nts://Time.Example:1", "Time.Example", 1},
           Case{"nts://127.0.0.1:65535", "127.0.0.1", 65535},
           Case{"nts://[::1]", "::1", 4460},
           Case{"nts://[2001:db8::1]:123", "2001:db8::1", 123},
       }) {
    Result<NtsServerName> parsed = parse_nts_host(c.host);
    ASSERT_TRUE(parsed.ok()) << c.host << ": " << parsed.error().chain();
    EXPECT_EQ(parsed.value(), (NtsServerName{c.name, c.port})) << c.host;
  }
}

TEST(NtsHost, RejectsWhatNamesNoServer) {
  // A colon must be followed by a port from 1 to 65535 in digits only, so an empty port, 0, 65536
  // and 44x all fail.
  for (const char* host : {"nts://", "nts://:4460", "nts://time.example:", "nts://time.example:0",
                           "nts://time.example:65536", "nts://time.example:44x",
                           "nts://time.example:-1", "nts://[::1", "nts://[::1]x",
                           "nts://[]:4460", "nts://a b", "nts://time.example/path", "time"}) {
    EXPECT_FALSE(parse_nts_host(host).ok()) << host;
  }
}

TEST(NtsHost, HostWithPortForTheResolver) {
  EXPECT_EQ(host_with_port("time.example", 123), "time.example:123");
  EXPECT_EQ(host_with_port("192.0.2.1", 4460), "192.0.2.1:4460");
  // Without the brackets, the address's last group could not be told from the port.
  EXPECT_EQ(host_with_port("2001:db8::1", 123), "[2001:db8::1]:123");
}

}  // namespace
}  // namespace kestrave
