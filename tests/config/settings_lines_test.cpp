#include "config/settings_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "text/ascii_case.h"

namespace kestrave {
namespace {

// The removal as plainly described: find the first "(base)" in a lower-cased
// copy, delete it from the line, search again from the start.
std::string remove_base_markers_naively(std::string line) {
  for (;;) {
    std::string lower = line;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto pos = lower.find("(base)");
    if (pos == std::string::npos) return line;
    line.erase(pos, 6);
  }
}

// Every short string over an alphabet that builds markers in mixed case.
TEST(RemoveBaseMarkers, MatchesRepeatedFirstMatchRemovalOnEveryShortString) {
  const std::string alphabet = "(baseB)";
  std::string s;
  auto visit = [&](auto&& self, std::size_t depth) -> void {
    ASSERT_EQ(remove_base_markers(s), remove_base_markers_naively(s)) << s;
    if (depth == 6) return;
    for (char c : alphabet) {
      s.push_back(c);
      self(self, depth + 1);
      s.pop_back();
    }
  };
  visit(visit, 0);
}

// Longer lines glued from pieces of markers, so that removals join the text
// around them into new markers, often several levels deep.
TEST(RemoveBaseMarkers, MatchesRepeatedFirstMatchRemovalWhenRemovalsJoinText) {
  const char* pieces[] = {"(",  "(b",  "(bA",  "(bas",   "b",      "A", "s",
                          "e)", "SE)", "aSe)", "(base)", "(BaSe)", "x"};
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 24);
  int changed_by_joins = 0;
  for (int round = 0; round < 20'000; ++round) {
    std::string s;
    for (int n = count(random); n > 0; --n) s += pieces[pick(random)];
    const std::string expected = remove_base_markers_naively(s);
    ASSERT_EQ(remove_base_markers(s), expected) << s;
    // Count the lines where removing the markers present at the start is not enough.
    std::string once;
    for (std::size_t i = 0; i < s.size();) {
      if (equals_ignoring_ascii_case(std::string_view(s).substr(i, 6), "(base)")) {
        i += 6;
      } else {
        once += s[i++];
      }
    }
    if (once != expected) ++changed_by_joins;
  }
  EXPECT_GT(changed_by_joins, 500);  // the fixture really exercises joins
}

TEST(RemoveBaseMarkers, NestedMarkersInAVeryLongLine) {
  // Removing one exposes the next, 200 000 levels deep; the line must still
  // be handled in one pass and leave nothing of the nest.
  std::string line;
  const int depth = 200'000;
  for (int i = 0; i < depth; ++i) line += "(BA";
  line += "(base)";
  for (int i = 0; i < depth; ++i) line += "sE)";
  EXPECT_EQ(remove_base_markers("<" + line + ">"), "<>");
}

TEST(PerformanceValue, OnlyLinesNamingPerformanceBeforeTheFirstColon) {
  EXPECT_EQ(performance_value(" Performance\t: max "), "max");
  EXPECT_EQ(performance_value("performance:a:b"), "a:b");
  EXPECT_EQ(performance_value("performance:"), "");
  EXPECT_EQ(performance_value("performance"), std::nullopt);
  EXPECT_EQ(performance_value("#performance:max"), std::nullopt);
  EXPECT_EQ(performance_value("performances:max"), std::nullopt);
  EXPECT_EQ(performance_value("x:performance:max"), std::nullopt);
  EXPECT_EQ(performance_level_of("mAx"), PerformanceLevel::Max);
  EXPECT_EQ(performance_level_of("max "), PerformanceLevel::Low);  // values come trimmed
}

}  // namespace
}  // namespace kestrave
