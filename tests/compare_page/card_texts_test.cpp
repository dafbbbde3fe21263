#include "compare_page/card_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrave {
namespace {

// Every character 10 wide: widths are easy to reckon.
float ten_per_character(std::string_view text) {
  float n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) n += 10;
  }
  return n;
}

TEST(CardTextsTest, ALongLabelIsCutAndTheHostKept) {
  const struct {
    const char* label;
    const char* host;
    float width;
    const char* title;
  } cases[] = {
      {"1.Google", "g.test", 200, "1.Google (g.test)"},  // 170 wide: whole
      {"1.Google", "g.test", 170, "1.Google (g.test)"},  // exactly
      {"Primary reference at Frankfurt", "127.0.0.1:44024", 280,
       "Primary r\u2026 (127.0.0.1:44024)"},
      {"\u5927\u962a \u30b5\u30fc\u30d0\u30fc \u7b2c\u4e8c", "127.0.0.1:9", 200,
       "\u5927\u962a \u30b5\u30fc\u2026 (127.0.0.1:9)"},
      // A host too wide for the card on its own: the whole title is cut.
      {"Some label", "a-very-long-host-name.example.org", 120, "Some label \u2026"},
  };
  for (const auto& c : cases) {
    const std::string title = card_title(c.label, c.host, c.width, ten_per_character);
    EXPECT_EQ(title, c.title) << c.label;
    EXPECT_LE(ten_per_character(title), c.width) << c.label;
  }
}

TEST(CardTextsTest, MedianAndJitterOfTheRun) {
  ServerFigures f;
  EXPECT_FALSE(median_jitter_text(f));
  f.median_offset_s = 0.008012;
  EXPECT_EQ(median_jitter_text(f), "median 8.012 ms");  // one answer: no spread yet
  f.jitter_s = 0.000512;
  EXPECT_EQ(median_jitter_text(f), "median 8.012 \u00b1 0.512 ms");
  f.median_offset_s = -0.0000001;
  EXPECT_EQ(median_jitter_text(f), "median -0.000 \u00b1 0.512 ms");
}

}  // namespace
}  // namespace kestrave
