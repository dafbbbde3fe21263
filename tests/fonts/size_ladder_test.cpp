#include "fonts/size_ladder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace kestrave {
namespace {

TEST(LadderSizes, SpanTheRangeWithinTheRatioThroughEveryAnchor) {
  struct Case {
    float lowest, highest, ratio;
    std::vector<float> anchors;
  };
  const Case cases[] = {
      {17.6f, 456.0f, 1.3f, {152.0f, 72.0f, 44.0f, 22.0f}},
      {10.0f, 120.0f, 1.5f, {10.0f}},
      {52.8f, 460.0f, 1.3f, {456.0f, 216.0f, 132.0f, 66.0f}},
      {20.0f, 20.0f, 1.5f, {}},
      {10.0f, 15.0f, 1.5f, {300.0f, 5.0f}},  // anchors outside the range are ignored
  };
  for (const Case& c : cases) {
    const std::vector<float> sizes = ladder_sizes(c.lowest, c.highest, c.ratio, c.anchors);
    ASSERT_FALSE(sizes.empty());
    EXPECT_FLOAT_EQ(sizes.front(), c.lowest);
    EXPECT_FLOAT_EQ(sizes.back(), c.highest);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
      EXPECT_GT(sizes[i], sizes[i - 1]);
      EXPECT_LE(sizes[i] / sizes[i - 1], c.ratio * 1.0001f) << "between " << sizes[i - 1];
    }
    for (float a : c.anchors) {
      if (a < c.lowest || a > c.highest) continue;
      EXPECT_TRUE(std::find(sizes.begin(), sizes.end(), a) != sizes.end()) << "anchor " << a;
    }
  }
  // Few rungs: no step is needlessly small.
  EXPECT_EQ(ladder_sizes(10.0f, 100.0f, 1.5f).size(), 7u);  // 1.5^5 < 10 <= 1.5^6
}

TEST(FontLadder, PicksTheSmallestRungAtOrAboveTheSize) {
  std::array<ImFont, 3> fonts;
  FontLadder ladder;
  EXPECT_EQ(ladder.pick(12.0f), nullptr);
  ladder.add(10.0f, &fonts[0]);
  ladder.add(15.0f, &fonts[1]);
  ladder.add(22.5f, &fonts[2]);
  EXPECT_EQ(ladder.pick(4.0f), &fonts[0]);
  EXPECT_EQ(ladder.pick(10.0f), &fonts[0]);
  EXPECT_EQ(ladder.pick(10.01f), &fonts[1]);
  EXPECT_EQ(ladder.pick(15.0f), &fonts[1]);
  EXPECT_EQ(ladder.pick(22.5f), &fonts[2]);
  // Beyond the top the top rung is scaled up.
  EXPECT_EQ(ladder.pick(400.0f), &fonts[2]);
}

}  // namespace
}  // namespace kestrave
