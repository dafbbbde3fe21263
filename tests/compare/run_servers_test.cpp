#include "compare/run_servers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestrave {
namespace {

// A resolver stand-in: each target's addresses, or an error for a target it does
// not know; it records what it was asked.
struct ScriptedPools {
  std::map<std::string, std::vector<std::string>> addresses;
  std::vector<std::string> asked;

  PoolResolver resolver() {
    return [this](std::string_view target, std::size_t limit) -> Result<std::vector<std::string>> {
      asked.emplace_back(target);
      const auto it = addresses.find(std::string(target));
      if (it == addresses.end()) return Error("name not found: " + std::string(target));
      std::vector<std::string> found = it->second;
      if (found.size() > limit) found.resize(limit);
      return found;
    };
  }
};

std::vector<std::string> address_list(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("192.0.2." + std::to_string(i) + ":123");
  return out;
}

TEST(RunServers, EachPoolAddressIsAServerOfItsOwnInResolverOrder) {
  ScriptedPools pools;
  pools.addresses["pool.test"] = {"[2001:db8::1]:123", "192.0.2.1:123", "192.0.2.2:123"};
  pools.addresses["big.test:4123"] = address_list(20);
  pools.addresses["empty.test"] = {};
  const std::vector<ServerEntry> configured = {{"1.A", "a.test"},
                                               {"Pool", "pool://pool.test"},
                                               {"B", "nts://b.test"},
                                               {"Big", "POOL://big.test:4123"},
                                               {"Gone", "pool://gone.test"},
                                               {"None", "pool://empty.test"},
                                               {"C", "c.test:9"}};

  const std::vector<RunServer> run = run_servers(configured, pools.resolver());
  EXPECT_EQ(pools.asked,
            (std::vector<std::string>{"pool.test", "big.test:4123", "gone.test", "empty.test"}));

  struct Expected {
    std::string label;
    std::string host;
    std::size_t slot;
    bool unresolved;
  };
  std::vector<Expected> expected = {
      {"1.A", "a.test", 0, false},           {"Pool 1", "[2001:db8::1]:123", 1, false},
      {"Pool 2", "192.0.2.1:123", 2, false}, {"Pool 3", "192.0.2.2:123", 3, false},
      {"B", "nts://b.test", 17, false},
  };
  // At most POOL_ADDRESSES_LIMIT of a pool, each in a slot of its own.
  for (std::size_t i = 0; i < POOL_ADDRESSES_LIMIT; ++i) {
    expected.push_back({"Big " + std::to_string(i + 1), address_list(20)[i], 18 + i, false});
  }
  // A pool without addresses stays one server, which fails with the reason.
  expected.push_back({"Gone", "pool://gone.test", 34, true});
  expected.push_back({"None", "pool://empty.test", 50, true});
  expected.push_back({"C", "c.test:9", 66, false});

  ASSERT_EQ(run.size(), expected.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(run[i].entry, (ServerEntry{expected[i].label, expected[i].host}));
    EXPECT_EQ(run[i].slot, expected[i].slot);
    EXPECT_EQ(run[i].unresolved.has_value(), expected[i].unresolved);
  }
  EXPECT_EQ(run[21].unresolved->chain(), "name not found: gone.test");
  EXPECT_EQ(run_server_slots(configured), 67u);
  EXPECT_EQ(entries_of(run).front(), configured.front());
}

TEST(RunServers, WithoutAPoolNothingIsLookedUp) {
  ScriptedPools pools;
  const std::vector<ServerEntry> configured = {{"A", "a.test"}, {"B", "nts://b.test:4460"}};
  const std::vector<RunServer> run = run_servers(configured, pools.resolver());
  EXPECT_TRUE(pools.asked.empty());
  EXPECT_EQ(entries_of(run), configured);
  EXPECT_EQ(run_server_slots(configured), 2u);
}

}  // namespace
}  // namespace kestrave
