#include "compare_page/card_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrave {
namespace {

TEST(CardGrid, AsManyColumnsAsFitSharingTheRow) {
  struct Case {
    float width, min_width, gap;
    int count;
    float card;
  };
  const Case cases[] = {
      {1184, 280, 5, 4, 292.25f},  // 1,200 points less the page's margins
      {1135, 280, 5, 4, 280},      // exactly four with three gaps
      {1134, 280, 5, 3, 374.667f}, {784, 280, 5, 2, 389.5f},
      {200, 280, 5, 1, 280},  // narrower than one card: one, at its least width
      {0, 280, 5, 1, 280},         {2368, 560, 10, 4, 584.5f},  // the same at scale 2
  };
  for (const Case& c : cases) {
    const CardColumns got = card_columns(c.width, c.min_width, c.gap);
    EXPECT_EQ(got.count, c.count) << c.width;
    EXPECT_NEAR(got.width, c.card, 1e-3) << c.width;
  }
}

TEST(CardGrid, EachRowIsAsHighAsItsLongestCard) {
  const std::vector<int> lines = {7, 3, 8, 2, 2};
  // Rows of two: 7, 8 and 2 lines, 17 each, padding 6 above and below, 4 between.
  EXPECT_FLOAT_EQ(cards_height(lines, 2, 17, 6, 4),
                  (7 * 17 + 12) + 4 + (8 * 17 + 12) + 4 + (2 * 17 + 12));
  EXPECT_FLOAT_EQ(cards_height(lines, 5, 17, 6, 4), 8 * 17 + 12);
  EXPECT_FLOAT_EQ(cards_height(lines, 1, 10, 0, 0), 220);
  EXPECT_FLOAT_EQ(cards_height({}, 3, 17, 6, 4), 0);
}

}  // namespace
}  // namespace kestrave
