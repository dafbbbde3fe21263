// A pool line against the system's resolver. Runs through with-hosts-file, which
// gives it its own /etc/hosts: "kestrave-pool.test" is 127.0.0.1, 127.0.0.2 and
// 127.0.0.3, in that order.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "compare/apply_until.h"
#include "compare/server_comparison.h"
#include "support/sealed_network.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

bool hosts_file_in_place() {
  std::ifstream in("/etc/hosts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find("kestrave-pool.test") != std::string::npos;
}

TEST(PoolHosts, EveryAddressOfTheNameIsAServerOfItsOwn) {
  KESTRAVE_REQUIRE_SEALED_NETWORK();
  if (!hosts_file_in_place()) GTEST_SKIP() << "run through with-hosts-file";
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  std::mutex mutex;
  std::vector<std::string> asked;
  NtpQueryFn query = [&](std::string_view host, std::chrono::nanoseconds) -> Result<NtpSample> {
    std::lock_guard lock(mutex);
    asked.emplace_back(host);
    const auto now = WallClock::now();
    return NtpSample{.t1 = now, .t2 = now, .t3 = now, .t4 = now, .stratum = 2};
  };
  auto c = ServerComparison::create(
      *runtime.value(),
      {{"Pool", "pool://kestrave-pool.test:4123"}, {"Nowhere", "pool://nowhere.invalid"}}, query);
  c->cycle_count = 1;
  c->start_run();
  const std::vector<ServerEntry> expected = {{"Pool 1", "127.0.0.1:4123"},
                                             {"Pool 2", "127.0.0.2:4123"},
                                             {"Pool 3", "127.0.0.3:4123"},
                                             {"Nowhere", "pool://nowhere.invalid"}};
  ASSERT_TRUE(testing::apply_until(*c, [&] {
    return c->servers() == expected && c->histories().at("Pool 3").last.has_value() &&
           !c->histories().at("Nowhere").failure.empty();
  }));
  // The resolver's reason.
  EXPECT_EQ(c->histories().at("Nowhere").failure, "name not found");
  std::lock_guard lock(mutex);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked,
            (std::vector<std::string>{"127.0.0.1:4123", "127.0.0.2:4123", "127.0.0.3:4123"}));
}

}  // namespace
}  // namespace kestrave
