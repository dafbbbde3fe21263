#include "fonts/font_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fonts/glyph_ranges.h"
#include "fonts/program_strings.h"

namespace kestrave {
namespace {

struct Built {
  ImFontAtlas atlas;
  std::unique_ptr<FontSet> fonts;
};

std::unique_ptr<Built> build(float scale) {
  Result<FontFiles> files = find_font_files();
  if (!files) {
    ADD_FAILURE() << files.error().chain();
    return nullptr;
  }
  auto b = std::make_unique<Built>();
  Result<std::unique_ptr<FontSet>> fonts = FontSet::build(b->atlas, files.value(), scale);
  if (!fonts) {
    ADD_FAILURE() << fonts.error().chain();
    return nullptr;
  }
  b->fonts = std::move(fonts).value();
  return b;
}

TEST(FontFiles, ThreeDistinctFacesThatExist) {
  Result<FontFiles> files = find_font_files();
  ASSERT_TRUE(files) << files.error().chain();
  const FontFiles& f = files.value();
  for (const FontFile* face : {&f.proportional, &f.monospace, &f.japanese}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(face->path)) << face->path;
    EXPECT_FALSE(face->family.empty()) << face->path;
  }
  EXPECT_NE(f.proportional.path, f.monospace.path);
  EXPECT_NE(f.monospace.path, f.japanese.path);
}

// A glyph the font really has: not missing (ImGui would draw its fallback '?')
// and with ink unless it is a space.
::testing::AssertionResult has_real_glyph(const ImFont& font, char32_t c) {
  const ImFontGlyph* g = font.FindGlyphNoFallback(static_cast<ImWchar>(c));
  if (g == nullptr) return ::testing::AssertionFailure() << "no glyph";
  if (c != U' ' && !g->Visible) return ::testing::AssertionFailure() << "glyph without ink";
  return ::testing::AssertionSuccess();
}

TEST(FontSet, EveryProgramStringHasRealGlyphsInBothTextFonts) {
  auto b = build(1.0f);
  ASSERT_TRUE(b);
  for (const ImFont* font : {b->fonts->text(), b->fonts->monospace()}) {
    for (std::string_view s : program_strings()) {
      for (char32_t c : decode_utf8(s)) {
        EXPECT_TRUE(has_real_glyph(*font, c))
            << "U+" << std::hex << static_cast<int>(c) << " of \"" << s << "\" in "
            << (font == b->fonts->text() ? "text" : "monospace");
      }
    }
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(has_real_glyph(*font, c)) << char(c);
  }
}

TEST(FontSet, LaddersCoverTheirSizesAtEachScale) {
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    SCOPED_TRACE(scale);
    auto b = build(scale);
    ASSERT_TRUE(b);
    const FontSet& f = *b->fonts;
    EXPECT_FLOAT_EQ(f.scale(), scale);
    EXPECT_FLOAT_EQ(f.text()->FontSize, 13.0f * scale);

    const auto check = [&](const FontLadder& ladder, float lowest, float highest,
                           std::string_view glyphs, std::initializer_list<float> exact) {
      ASSERT_FALSE(ladder.rungs().empty());
      EXPECT_FLOAT_EQ(ladder.rungs().front().pixels, std::min(lowest, kMaxBakePixels));
      EXPECT_FLOAT_EQ(ladder.rungs().back().pixels, std::min(highest, kMaxBakePixels));
      for (std::size_t i = 0; i < ladder.rungs().size(); ++i) {
        const FontLadder::Rung& r = ladder.rungs()[i];
        EXPECT_FLOAT_EQ(r.font->FontSize, r.pixels);
        if (i > 0) {
          EXPECT_LE(r.pixels / ladder.rungs()[i - 1].pixels, 1.5f);
        }
        for (char c : glyphs) EXPECT_TRUE(has_real_glyph(*r.font, c)) << c << " at " << r.pixels;
      }
      // Sizes drawn often get a bake of exactly their size.
      for (float px : exact) {
        if (px <= kMaxBakePixels) {
          EXPECT_FLOAT_EQ(ladder.pick(px)->FontSize, px);
        }
      }
    };
    check(f.readout(), 17.6f * scale, 456.0f * scale, FontSet::kReadoutGlyphs,
          {152 * scale, 72 * scale, 44 * scale, 22 * scale});
    check(f.numerals(), 10.0f * scale, 120.0f * scale, FontSet::kNumeralGlyphs, {10 * scale});

    // The readout's digits share one advance, so the line never shifts as they change.
    for (const FontLadder::Rung& r : f.readout().rungs()) {
      const float advance = r.font->FindGlyph('0')->AdvanceX;
      for (char c : std::string_view("123456789:.")) {
        EXPECT_FLOAT_EQ(r.font->FindGlyph(static_cast<ImWchar>(c))->AdvanceX, advance);
      }
    }
  }
}

}  // namespace
}  // namespace kestrave
