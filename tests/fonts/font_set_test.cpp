#include "fonts/font_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/imgui_harness.h"
#include "support/soft_raster.h"
#include "text/program_texts.h"
#include "text/utf8.h"

namespace kestrave {
namespace {

struct Built {
  ImFontAtlas atlas;
  std::unique_ptr<FontSet> fonts;
};

std::unique_ptr<Built> build(float scale, std::vector<std::string> user_texts = {}) {
  const std::vector<std::string_view> views(user_texts.begin(), user_texts.end());
  Result<FontFiles> files = find_font_files(views);
  if (!files) {
    ADD_FAILURE() << files.error().chain();
    return nullptr;
  }
  auto b = std::make_unique<Built>();
  FontOptions options;
  options.user_texts = std::move(user_texts);
  Result<std::unique_ptr<FontSet>> fonts = FontSet::build(b->atlas, files.value(), scale, options);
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

TEST(FontSet, EveryProgramStringHasRealGlyphsInEveryTextFont) {
  auto b = build(1.0f);
  ASSERT_TRUE(b);
  for (const ImFont* font : {b->fonts->text(), b->fonts->monospace(), b->fonts->heading()}) {
    for (std::string_view s : texts::ALL) {
      for (char32_t c : decode_utf8(s)) {
        EXPECT_TRUE(has_real_glyph(*font, c))
            << "U+" << std::hex << static_cast<int>(c) << " of \"" << s << "\" in "
            << (font == b->fonts->text()        ? "text"
                : font == b->fonts->monospace() ? "monospace"
                                                : "heading");
      }
    }
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(has_real_glyph(*font, c)) << char(c);
  }
}

// Labels from the settings file: Japanese (IPA Gothic has it), an APL symbol that
// of the installed faces only DejaVu Sans Mono has, and a private-use character
// that no installed face has.
const std::vector<std::string> USER_TEXTS = {"東京", "大阪サーバー", "⍟APL", "\uE000"};

TEST(FontSet, UserTextsDrawFromWhicheverInstalledFaceHasThem) {
  const std::vector<std::string_view> views(USER_TEXTS.begin(), USER_TEXTS.end());
  Result<FontFiles> files = find_font_files(views);
  ASSERT_TRUE(files) << files.error().chain();
  ASSERT_FALSE(files.value().fallbacks.empty()) << "nothing found for U+235F";
  EXPECT_TRUE(missing_from(files.value().fallbacks.front(), std::u32string(U"\u235F")).empty());

  auto b = build(1.0f, USER_TEXTS);
  ASSERT_TRUE(b);
  for (const ImFont* font : {b->fonts->text(), b->fonts->monospace()}) {
    for (char32_t c : std::u32string_view(U"東京大阪サーバー⍟")) {
      EXPECT_TRUE(has_real_glyph(*font, c)) << "U+" << std::hex << static_cast<int>(c);
    }
    // No face has U+E000: it draws as the replacement mark, not as "?".
    EXPECT_EQ(font->FindGlyphNoFallback(0xE000), nullptr);
    ASSERT_EQ(font->FallbackChar, 0xFFFD);
    EXPECT_TRUE(has_real_glyph(*font, 0xFFFD));
    // Only characters that can show are baked: no other kanji.
    EXPECT_EQ(font->FindGlyphNoFallback(U'猫'), nullptr);
  }
  // The clock ladders draw digits only and get none of it.
  EXPECT_EQ(b->fonts->readout().rungs().front().font->FindGlyphNoFallback(U'東'), nullptr);
}

TEST(FontSet, JapaneseLabelPixelsAreUnlikeTheReplacementMark) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    harness::ImGuiHarness::Options options;
    options.display_size = {120 * scale, 40 * scale};
    options.scale = scale;
    auto h = harness::ImGuiHarness::create(options, USER_TEXTS);
    ASSERT_TRUE(h) << h.error().chain();
    int w = 0, ht = 0;
    const auto picture = [&](const char* text) {
      const ImDrawData& data = h.value()->canvas_frame(
          [&](ImDrawList& dl) { dl.AddText(ImVec2(8 * scale, 8 * scale), IM_COL32_WHITE, text); });
      const unsigned char* atlas = h.value()->atlas_rgba(&w, &ht);
      return harness::rasterise(data, atlas, w, ht, IM_COL32_BLACK).rgba;
    };
    const auto differing = [](const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b) {
      int n = 0;
      for (std::size_t i = 0; i < a.size(); i += 4) n += std::abs(a[i] - b[i]) > 64;
      return n;
    };
    const auto tokyo = picture("東京");
    const auto marks = picture("\uE000\uE000");
    const auto to = picture("東東");
    // A glyph of 13 points differs from another in well over a few dozen pixels.
    EXPECT_GT(differing(tokyo, marks), 30 * scale * scale);
    EXPECT_GT(differing(tokyo, to), 15 * scale * scale);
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
    EXPECT_FLOAT_EQ(f.heading()->FontSize, 24.0f * scale);

    const auto check = [&](const FontLadder& ladder, float lowest, float highest,
                           std::string_view glyphs, std::initializer_list<float> exact) {
      ASSERT_FALSE(ladder.rungs().empty());
      EXPECT_FLOAT_EQ(ladder.rungs().front().pixels, std::min(lowest, MAX_BAKE_PIXELS));
      EXPECT_FLOAT_EQ(ladder.rungs().back().pixels, std::min(highest, MAX_BAKE_PIXELS));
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
        if (px <= MAX_BAKE_PIXELS) {
          EXPECT_FLOAT_EQ(ladder.pick(px)->FontSize, px);
        }
      }
    };
    check(f.readout(), 17.6f * scale, 456.0f * scale, FontSet::READOUT_GLYPHS,
          {152 * scale, 72 * scale, 44 * scale, 22 * scale});
    check(f.numerals(), 10.0f * scale, 120.0f * scale, FontSet::NUMERAL_GLYPHS, {10 * scale});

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
