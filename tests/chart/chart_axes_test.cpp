#include "chart/chart_axes.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrave {
namespace {

TEST(ChartAxesTest, RangesGetHeadroomAndNeverCollapse) {
  EXPECT_EQ(padded_range(0, 10, true), (AxisRange{-0.5, 10.5}));
  EXPECT_EQ(padded_range(0, 299, false), (AxisRange{0, 299}));
  EXPECT_EQ(padded_range(5000, 5000, true), (AxisRange{4500, 5500}));  // one value
  EXPECT_EQ(padded_range(0, 0, false), (AxisRange{-0.5, 0.5}));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(padded_range(inf, -inf, true), (AxisRange{0, 1}));  // no data at all
}

TEST(ChartAxesTest, TicksAreRoundNumbersInsideTheRange) {
  struct Case {
    AxisRange range;
    int max_ticks;
    std::vector<double> expected;
    int decimals;
  };
  const Case cases[] = {
      {{0, 299}, 7, {0, 50, 100, 150, 200, 250}, 0},
      {{-0.52, 0.87}, 8, {-0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8}, 1},
      {{24.93, 25.18}, 6, {24.95, 25.0, 25.05, 25.1, 25.15}, 2},
      {{4999.9, 5000.1}, 5, {4999.9, 5000.0, 5000.1}, 1},
      {{0.0011, 0.0049}, 5, {0.002, 0.003, 0.004}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.min << " to " << c.range.max);
    const AxisTicks t = nice_ticks(c.range, c.max_ticks);
    ASSERT_EQ(t.values.size(), c.expected.size());
    for (std::size_t i = 0; i < t.values.size(); ++i) EXPECT_NEAR(t.values[i], c.expected[i], 1e-9);
    EXPECT_EQ(t.decimals, c.decimals);
    EXPECT_LE(static_cast<int>(t.values.size()), c.max_ticks);
  }
  EXPECT_TRUE(nice_ticks({1, 1}, 5).values.empty());
  EXPECT_TRUE(nice_ticks({0, std::numeric_limits<double>::infinity()}, 5).values.empty());
}

TEST(ChartAxesTest, WholeTicksKeepOnlyWholeNumbers) {
  const struct {
    AxisRange range;
    std::vector<double> expected;
  } cases[] = {
      {{0, 299}, {0, 50, 100, 150, 200, 250}},  // already whole
      {{0, 3}, {0, 1, 2, 3}},                   // from steps of 0.5
      {{-1.2, 1.2}, {-1, 0, 1}},
      {{3.1, 3.9}, {}},  // no whole sample in sight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.min << " to " << c.range.max);
    AxisTicks t = nice_ticks(c.range, 7);
    keep_whole_ticks(t);
    EXPECT_EQ(t.values, c.expected);
    EXPECT_EQ(t.decimals, 0);
  }
}

TEST(ChartAxesTest, TickLabelsNeverShowMinusZero) {
  EXPECT_EQ(format_tick(-0.2, 1), "-0.2");
  EXPECT_EQ(format_tick(-1e-17, 1), "0.0");
  EXPECT_EQ(format_tick(-0.0, 0), "0");
  EXPECT_EQ(format_tick(250, 0), "250");
}

}  // namespace
}  // namespace kestrave
