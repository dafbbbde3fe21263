#include "compare_page/stats_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare/server_stats.h"

namespace kestrave {
namespace {

ComparisonSample sample(double offset_ms, double delay_ms, std::uint8_t stratum = 2) {
  return {.offset_s = offset_ms / 1000, .delay_s = delay_ms / 1000, .stratum = stratum};
}

TEST(StatsTable, CellsUseThreeDecimalsAndADashWithoutAValue) {
  using Cells = std::array<std::string, STATS_COLUMNS>;
  ServerStats s(300);
  EXPECT_EQ(stats_cells("1.A", s.figures()),
            (Cells{"1.A", "0", "0", "–", "–", "–", "–", "–", "–", "–", "–"}));
  s.add_failure();
  EXPECT_EQ(stats_cells("1.A", s.figures()),
            (Cells{"1.A", "0", "1", "100.0", "–", "–", "–", "–", "–", "–", "–"}));
  ComparisonSample authenticated = sample(12.3456, 20, 2);
  authenticated.authenticated = true;
  s.add_sample(authenticated);
  // The offset with its sign, as on the cards.
  EXPECT_EQ(stats_cells("1.A", s.figures()), (Cells{"1.A", "1", "1", "50.0", "+12.346", "–",
                                                    "20.000", "20.000", "20.000", "2", "yes"}));
  std::vector<std::string> lines = stats_tooltip_lines(s.figures());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Jitter: –"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Offset median: +12.346 ms"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NTS: yes"), lines.end());
  // The column tells of the last sample; a failure after it leaves it standing.
  s.add_sample(sample(12.3456, 20, 2));
  s.add_failure();
  EXPECT_EQ(stats_cells("1.A", s.figures())[10], "no");
  lines = stats_tooltip_lines(s.figures());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NTS: no"), lines.end());
  s.reset();
  EXPECT_EQ(stats_cells("1.A", s.figures())[10], "–");
}

TEST(StatsTable, SortsByAnyColumnWithEmptyFiguresLast) {
  ServerFigures low, high, empty;
  low.answered = 5;
  low.jitter_s = 0.001;
  low.last_authenticated = true;
  high.answered = 9;
  high.jitter_s = 0.004;
  high.last_authenticated = false;
  const std::vector<const ServerFigures*> rows = {&high, &empty, &low};
  const std::vector<std::string> labels = {"b", "c", "a"};
  using Order = std::vector<std::size_t>;
  EXPECT_EQ(sorted_stats_rows(rows, labels, 5, true), (Order{2, 0, 1}));   // lowest jitter first
  EXPECT_EQ(sorted_stats_rows(rows, labels, 5, false), (Order{0, 2, 1}));  // empty still last
  EXPECT_EQ(sorted_stats_rows(rows, labels, 1, true), (Order{1, 2, 0}));   // 0, 5, 9 answered
  EXPECT_EQ(sorted_stats_rows(rows, labels, 0, true), (Order{2, 0, 1}));   // by label
  EXPECT_EQ(sorted_stats_rows(rows, labels, 3, true), (Order{0, 1, 2}));   // no loss yet: as listed
  EXPECT_EQ(sorted_stats_rows(rows, labels, 10, false), (Order{2, 0, 1}));  // NTS "yes" first
}

// The best offset is the one nearest zero: -0.5 ms before 2 ms before -14.9 ms.
TEST(StatsTable, OffsetSortsByDistanceFromZero) {
  ServerFigures behind, near, ahead, none;
  behind.median_offset_s = -0.0149;
  near.median_offset_s = -0.0005;
  ahead.median_offset_s = 0.002;
  const std::vector<const ServerFigures*> rows = {&behind, &none, &ahead, &near};
  const std::vector<std::string> labels = {"a", "b", "c", "d"};
  using Order = std::vector<std::size_t>;
  EXPECT_EQ(sorted_stats_rows(rows, labels, 4, true), (Order{3, 2, 0, 1}));
  EXPECT_EQ(sorted_stats_rows(rows, labels, 4, false), (Order{0, 2, 3, 1}));
}

// While the pointer is on the table its rows stay where they are; a click on a
// header re-sorts at once, and so does the pointer leaving.
TEST(StatsTable, RowsStayPutUnderThePointer) {
  using Order = std::vector<std::size_t>;
  const Order sorted = {2, 0, 1}, shown = {0, 1, 2};
  const struct {
    bool hovered, sort_changed;
    Order expected;
  } cases[] = {
      {true, false, shown},
      {true, true, sorted},
      {false, false, sorted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_stats_order(sorted, shown, c.hovered, c.sort_changed), c.expected)
        << c.hovered << c.sort_changed;
  }
  // A server more or less than shown before: the new order.
  EXPECT_EQ(shown_stats_order(sorted, {0, 1}, true, false), sorted);
}

}  // namespace
}  // namespace kestrave
