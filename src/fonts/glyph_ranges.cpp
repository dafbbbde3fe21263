#include "fonts/glyph_ranges.h"

namespace kestrave {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    bool valid = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t MINIMUM[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp < MINIMUM[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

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
