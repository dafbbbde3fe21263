#include "ui/elided_label.h"

#include <gtest/gtest.h>

namespace kestrave::ui {
namespace {

// Every character 10 wide, "…" too, counted as code points.
float measure(std::string_view text) {
  float w = 0;
  for (unsigned char c : text) w += (c & 0xC0) != 0x80 ? 10.0f : 0.0f;
  return w;
}

TEST(ElideToWidth, KeepsWhatFitsAndCutsWholeCharactersBeforeTheEllipsis) {
  struct Case {
    std::string_view text;
    float width;
    std::string_view shown;
  };
  for (const Case& c : {
           Case{"Frankfurt", 90, "Frankfurt"},                 // exactly fits
           Case{"Frankfurt", 200, "Frankfurt"},                //
           Case{"Frankfurt-Bad", 90, "Frankfur…"},             // 8 characters and "…"
           Case{"Frankfurt-Bad", 95, "Frankfur…"},             //
           Case{"大阪サーバー (ntp.example)", 40, "大阪サ…"},  // never inside a character
           Case{"Tokyo", 9, "…"},                              // nothing fits
           Case{"", 0, ""},
       }) {
    EXPECT_EQ(elide_to_width(c.text, c.width, measure), c.shown) << c.text << " in " << c.width;
  }
}

}  // namespace
}  // namespace kestrave::ui
