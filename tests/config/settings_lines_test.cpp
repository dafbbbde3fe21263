#include "config/settings_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "config/unicode_text.h"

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

// Every string up to seven characters over an alphabet that builds markers in
// every way, including through joins and mixed case.
TEST(RemoveBaseMarkers, MatchesRepeatedFirstMatchRemovalOnEveryShortString) {
  const std::string alphabet = "(bBaseE)x";
  std::string s;
  std::size_t checked = 0;
  auto visit = [&](auto&& self, std::size_t depth) -> void {
    ASSERT_EQ(remove_base_markers(s), remove_base_markers_naively(s)) << s;
    ++checked;
    if (depth == 7) return;
    for (char c : alphabet) {
      s.push_back(c);
      self(self, depth + 1);
      s.pop_back();
    }
  };
  visit(visit, 0);
  EXPECT_GT(checked, 4'000'000u);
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
