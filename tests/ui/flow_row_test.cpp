#include "ui/flow_row.h"

#include <gtest/gtest.h>

namespace kestrave::ui {
namespace {

TEST(FlowRowTest, AnItemMovesOnOnlyWhenItWouldCrossTheRightEdge) {
  const struct {
    const char* what;
    float line_end, spacing, width;
    bool next_line;
  } cases[] = {
      // A line from 10 to 110.
      {"fits with room to spare", 50, 8, 20, false},
      {"ends exactly at the edge", 50, 8, 52, false},
      {"one pixel too wide", 50, 8, 53, true},
      {"the spacing alone tips it over", 100, 12, 0.5f, true},
      {"first on its line, wider than the line", 10, 8, 500, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starts_next_line(10, c.line_end, c.spacing, c.width, 110), c.next_line) << c.what;
  }
}

}  // namespace
}  // namespace kestrave::ui
