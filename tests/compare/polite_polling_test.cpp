#include "compare/polite_polling.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrave {
namespace {

// One server through a run: in each cycle it is asked when due, and its reply is
// the kiss code given for that cycle ("" for an ordinary reply).
std::string asked_cycles(const std::vector<std::string>& replies) {
  PolitePolling polling(1);
  std::string asked;
  for (std::uint32_t cycle = 0; cycle < replies.size(); ++cycle) {
    if (!polling.due(0, cycle)) {
      asked += '.';
      continue;
    }
    asked += 'Q';
    const std::string& r = replies[cycle];
    polling.on_result(0, cycle,
                      r.empty()
                          ? std::nullopt
                          : std::optional(KissCode{
                                static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1]),
                                static_cast<std::uint8_t>(r[2]), static_cast<std::uint8_t>(r[3])}));
  }
  return asked;
}

TEST(PolitePolling, KissCodesSpaceOrStopTheQueries) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // per cycle; only asked cycles matter
    const char* asked;                 // Q: asked, .: left out
  };
  const std::vector<std::string> quiet(8, "");
  const Case cases[] = {
      {"ordinary replies", quiet, "QQQQQQQQ"},
      {"DENY: never again in the run", {"DENY", "", "", "", "", ""}, "Q....."},
      {"RSTR: never again in the run", {"", "", "RSTR", "", "", ""}, "QQQ..."},
      {"RATE doubles the spacing each time",
       {"RATE", "", "RATE", "", "", "", "RATE", "", "", "", "", "", "", "", "", ""},
       "Q.Q...Q.......Q."},
      {"the spacing stays after ordinary replies",
       {"RATE", "", "", "", "", "", "", ""},
       "Q.Q.Q.Q."},
      {"other codes change nothing", {"ACST", "INIT", "STEP", "", "", ""}, "QQQQQQ"},
  };
  for (const Case& c : cases) EXPECT_EQ(asked_cycles(c.replies), c.asked) << c.what;
}

TEST(PolitePolling, SpacingStopsAtSixtyFourCyclesAndServersAreApart) {
  PolitePolling polling(2);
  for (int i = 0; i < 10; ++i) polling.on_result(0, 0, KISS_RATE);
  EXPECT_EQ(polling.spacing(0), 64u);
  EXPECT_FALSE(polling.due(0, 63));
  EXPECT_TRUE(polling.due(0, 64));
  EXPECT_EQ(polling.spacing(1), 1u);
  EXPECT_TRUE(polling.due(1, 1));
  polling.on_result(1, 3, KISS_DENY);
  EXPECT_TRUE(polling.refused(1));
  EXPECT_FALSE(polling.refused(0));
  EXPECT_TRUE(polling.due(0, 64));
}

// A reply that arrives late is spaced from the cycle its query started in.
TEST(PolitePolling, SpacingCountsFromTheQuerysCycle) {
  PolitePolling polling(1);
  polling.on_result(0, 5, KISS_RATE);
  EXPECT_FALSE(polling.due(0, 6));
  EXPECT_TRUE(polling.due(0, 7));
}

}  // namespace
}  // namespace kestrave
