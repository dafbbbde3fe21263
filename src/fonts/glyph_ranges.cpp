#include "fonts/glyph_ranges.h"

#include "text/utf8.h"

namespace kestrave {

std::vector<ImWchar> glyph_ranges_for(std::span<const std::string_view> texts, bool with_ascii) {
  ImFontGlyphRangesBuilder builder;
  if (with_ascii) {
    for (ImWchar c = 0x20; c < 0x7F; ++c) builder.AddChar(c);
  }
  for (std::string_view text : texts) {
    for (char32_t cp : decode_utf8(text)) {
      // ImGui is built with 16-bit ImWchar: code points past the BMP have no glyph.
      if (cp >= 0x20 && cp <= 0xFFFF) builder.AddChar(static_cast<ImWchar>(cp));
    }
  }
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  return std::vector<ImWchar>(ranges.begin(), ranges.end());
}

}  // namespace kestrave
