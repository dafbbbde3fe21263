#include "fonts/glyph_ranges.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrave {
namespace {

bool in_ranges(const std::vector<ImWchar>& ranges, char32_t c) {
  for (std::size_t i = 0; i + 1 < ranges.size() && ranges[i] != 0; i += 2) {
    if (c >= ranges[i] && c <= ranges[i + 1]) return true;
  }
  return false;
}

TEST(GlyphRanges, HoldEveryCodePointOfTheTextsAndNothingElse) {
  const std::string_view texts[] = {"12:", "\xE5\x88\x9D"};
  const std::vector<ImWchar> ranges = glyph_ranges_for(texts, false);
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.back(), 0);
  for (char32_t c : {U'1', U'2', U':', U'\u521D'}) EXPECT_TRUE(in_ranges(ranges, c));
  for (char32_t c : {U'0', U'3', U'a', U' ', U'\u521E'}) EXPECT_FALSE(in_ranges(ranges, c));

  const std::vector<ImWchar> with_ascii = glyph_ranges_for(texts, true);
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(in_ranges(with_ascii, c));
  EXPECT_TRUE(in_ranges(with_ascii, U'\u521D'));
}

}  // namespace
}  // namespace kestrave
