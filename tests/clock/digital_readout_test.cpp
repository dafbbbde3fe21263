#include "clock/digital_readout.h"

#include <gtest/gtest.h>

#include <memory>

#include "clock/palettes.h"
#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "support/utc_instant.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::TextRun;

TEST(ReadoutFontSizes, FollowTheWidthWithinBoundsThatScaleWithSize) {
  struct Case {
    float width, size, big, small;
  };
  const Case cases[] = {
      {1200, 1.0f, 152.0f, 72.0f},  // both at their upper bounds (0.6 × 152 = 91.2)
      {600, 1.0f, 97.2f, 58.32f},   {200, 1.0f, 48.6f, 29.16f},  // the width basis is at least 300
      {300, 1.0f, 48.6f, 29.16f},   {1200, 3.0f, 456.0f, 216.0f},
      {1200, 0.5f, 121.6f, 57.6f},   // 0.5 acts as 0.8
      {1200, 5.0f, 456.0f, 216.0f},  // 5.0 acts as 3.0
      {200, 0.8f, 38.88f, 23.328f}, {100, 3.0f, 145.8f, 87.48f},
      {800, 1.0f, 129.6f, 72.0f},  // only small reaches its bound (0.6 × 129.6 = 77.76)
  };
  for (const Case& c : cases) {
    const ReadoutFontSizes s = readout_font_sizes(c.width, c.size);
    EXPECT_NEAR(s.big, c.big, 1e-3) << c.width << " / " << c.size;
    EXPECT_NEAR(s.small, c.small, 1e-3) << c.width << " / " << c.size;
  }
}

// A palette whose colours tell the sections apart.
constexpr DigitalPalette PALETTE = {
    {10, 20, 30, 255}, {200, 201, 202, 255}, {0, 90, 180, 255}, {150, 151, 152, 255}};

ImU32 col(Rgba8 c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}

class DigitalReadoutTest : public ::testing::Test {
 protected:
  void SetUp() override { make(1.0f); }

  void make(float scale) {
    auto h = ImGuiHarness::create({{1200.0f * scale, 800.0f * scale}, scale, true});
    ASSERT_TRUE(h) << h.error().chain();
    harness_ = std::move(h).value();
  }

  // Draws the readout for `instant` in `rect` and returns the frame's text runs.
  std::vector<TextRun> draw(const LocalDateTime& instant, Rect rect, float size = 1.0f) {
    const ImDrawData& data = harness_->canvas_frame([&](ImDrawList& list) {
      draw_digital_readout({list, harness_->fonts()}, rect, instant, PALETTE, size);
    });
    shapes_ = harness::read_shapes(data);
    return harness::read_text(data, harness_->atlas());
  }

  static std::string joined(const std::vector<TextRun>& runs) {
    std::string s;
    for (const TextRun& r : runs) s += r.text;
    return s;
  }

  UtcZone zone_;
  std::unique_ptr<ImGuiHarness> harness_;
  std::vector<harness::Shape> shapes_;
};

TEST_F(DigitalReadoutTest, ShowsTheTimeOfDayWithMillisecondsTruncated) {
  struct Case {
    LocalDateTime instant;
    const char* text;
  };
  const Case cases[] = {
      {at(9, 5, 7, ms(42)), "09:05:07.042"},
      {at(23, 59, 59, ms(999)), "23:59:59.999"},
      {at(0, 0, 0), "00:00:00.000"},
      {at(23, 59, 59, 999'999'999), "23:59:59.999"},
      {at(12, 34, 7, 999'900'000), "12:34:07.999"},  // 7.9999 s: never rounded up
      {at(0, 0, 0, 999'999), "00:00:00.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(draw(c.instant, {{0, 0}, {1200, 200}})), c.text);
  }
}

TEST_F(DigitalReadoutTest, SevenSectionsWithTheirColoursAndSizesOnOneBottomLine) {
  const std::vector<TextRun> runs = draw(at(9, 5, 7, ms(42)), {{0, 0}, {1200, 200}});
  ASSERT_EQ(runs.size(), 7u);
  const struct {
    const char* text;
    Rgba8 colour;
    float size;
  } expected[] = {{"09", PALETTE.text, 152},     {":", PALETTE.accent, 152},
                  {"05", PALETTE.text, 152},     {":", PALETTE.accent, 152},
                  {"07", PALETTE.text, 152},     {".", PALETTE.accent, 72},
                  {"042", PALETTE.secondary, 72}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].text, expected[i].text);
    EXPECT_EQ(runs[i].colour, col(expected[i].colour));
    EXPECT_NEAR(runs[i].size, expected[i].size, 1e-3);
    // Every section from the monospace bake of exactly its size: 1:1, crisp.
    EXPECT_FLOAT_EQ(runs[i].font->FontSize, expected[i].size);
    EXPECT_NEAR(runs[i].max.y, runs[0].max.y, 1.0f) << "sections share the line's bottom";
    if (i > 0) {
      EXPECT_NEAR(runs[i].min.x, runs[i - 1].max.x, 0.01f) << "no gaps between sections";
    }
  }
}

TEST_F(DigitalReadoutTest, FillsTheRectangleAndCentresTheLineOnIt) {
  struct Case {
    Rect rect;
    float size;
  };
  const Case cases[] = {
      {{{0, 0}, {1200, 200}}, 1.0f},
      {{{100, 300}, {700, 420}}, 1.0f},
      {{{500, 100}, {700, 150}}, 1.0f},  // narrower than the line: shrinks to fit
      {{{0, 0}, {1200, 800}}, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.min.x);
    const std::vector<TextRun> runs = draw(at(9, 5, 7, ms(42)), c.rect, c.size);
    ASSERT_EQ(runs.size(), 7u);
    const float left = runs.front().min.x;
    const float right = runs.back().max.x;
    const float top = runs.front().min.y;
    const float bottom = runs.front().max.y;
    EXPECT_NEAR((left + right) / 2, c.rect.centre().x, 1.0f);
    EXPECT_NEAR((top + bottom) / 2, c.rect.centre().y, 1.0f);

    const auto fills = harness::shapes_with_colour(shapes_, col(PALETTE.background));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0]->min().x, c.rect.min.x, 1e-3);
    EXPECT_NEAR(fills[0]->min().y, c.rect.min.y, 1e-3);
    EXPECT_NEAR(fills[0]->max().x, c.rect.max.x, 1e-3);
    EXPECT_NEAR(fills[0]->max().y, c.rect.max.y, 1e-3);
  }
}

TEST_F(DigitalReadoutTest, ALineWiderThanTheRectangleShrinksToFitIt) {
  struct Case {
    Rect rect;
    float size;
  };
  // 200 and 300 % in the default window's 1200 points, and a 200-point strip.
  for (const Case& c : {Case{{{0, 0}, {1200, 760}}, 2.0f}, Case{{{0, 0}, {1200, 760}}, 3.0f},
                        Case{{{500, 100}, {700, 150}}, 1.0f}}) {
    SCOPED_TRACE(c.size);
    const ReadoutFontSizes asked = readout_font_sizes(c.rect.width(), c.size);
    const std::vector<TextRun> runs = draw(at(23, 59, 59, ms(999)), c.rect, c.size);
    ASSERT_EQ(runs.size(), 7u);
    // The line keeps its margin at both ends; it starts on a whole pixel: up to
    // half a pixel nearer either edge.
    EXPECT_GE(runs.front().min.x, c.rect.min.x + READOUT_SIDE_MARGIN - 0.5f);
    EXPECT_LE(runs.back().max.x, c.rect.max.x - READOUT_SIDE_MARGIN + 0.5f);
    // Smaller than asked, but no smaller than needed: it spans nearly all the room.
    EXPECT_LT(runs.front().size, asked.big);
    EXPECT_GT(runs.back().max.x - runs.front().min.x,
              0.98f * (c.rect.width() - 2 * READOUT_SIDE_MARGIN));
    EXPECT_NEAR(runs.back().size / runs.front().size, asked.small / asked.big, 1e-3);
    // The size it amounts to, as the clock page shows it.
    const ReadoutLine line =
        fit_readout_line(harness_->fonts(), c.rect.width(), c.rect.height(), c.size);
    EXPECT_FLOAT_EQ(line.big, runs.front().size);
    EXPECT_NEAR(line.drawn_size, c.size * runs.front().size / asked.big, 1e-4);
    EXPECT_LT(line.drawn_size, c.size);
  }
  // 100 % in the same window fits as it is.
  const std::vector<TextRun> fits = draw(at(23, 59, 59, ms(999)), {{0, 0}, {1200, 760}}, 1.0f);
  ASSERT_EQ(fits.size(), 7u);
  EXPECT_NEAR(fits.front().size, 152.0f, 1e-3);
  EXPECT_EQ(fit_readout_line(harness_->fonts(), 1200, 760, 1.0f).drawn_size, 1.0f);
}

// A strip lower than the line (a wide window's split view): the line shrinks to
// it, every digit whole between its margins, rather than reaching below it.
TEST_F(DigitalReadoutTest, ALineHigherThanTheRectangleShrinksToFitIt) {
  for (const Rect rect : {Rect{{0, 30}, {1200, 150}}, Rect{{0, 30}, {1200, 60}}}) {
    SCOPED_TRACE(rect.height());
    const std::vector<TextRun> runs = draw(at(23, 59, 59, ms(999)), rect, 1.0f);
    ASSERT_EQ(runs.size(), 7u);
    const float room = rect.height() - 2 * READOUT_END_MARGIN;
    for (const TextRun& r : runs) {
      // Whole pixels: up to half a pixel nearer either edge.
      EXPECT_GE(r.min.y, rect.min.y + READOUT_END_MARGIN - 0.5f) << r.text;
      EXPECT_LE(r.max.y, rect.max.y - READOUT_END_MARGIN + 0.5f) << r.text;
    }
    EXPECT_NEAR(runs.front().size, room, 1e-3);
    EXPECT_NEAR(runs.back().size / runs.front().size, 72.0f / 152.0f, 1e-3);
    const ReadoutLine line = fit_readout_line(harness_->fonts(), rect.width(), rect.height(), 1.0f);
    EXPECT_FLOAT_EQ(line.big, runs.front().size);
    EXPECT_NEAR(line.drawn_size, room / 152.0f, 1e-4);
  }
  // As high as the line needs: drawn as asked.
  const float needed = readout_height_needed(1200, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(needed, 152.0f + 2 * READOUT_END_MARGIN);
  EXPECT_EQ(fit_readout_line(harness_->fonts(), 1200, needed, 1.0f).drawn_size, 1.0f);
}

TEST(ReadoutFitTest, ShrinksOnlyWhatWouldReachTheMargins) {
  const struct {
    float line, rect, margin, fit;
  } cases[] = {
      {900, 1200, 12, 1.0f},                         // fits
      {1176, 1200, 12, 1.0f},                        // exactly the room between the margins
      {1200, 1200, 12, 0.98f},                       // as wide as the rectangle: down to the room
      {2352, 1200, 12, 0.5f},  {100, 20, 12, 0.0f},  // no room at all
      {0, 1200, 12, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(readout_fit(c.line, c.rect, c.margin), c.fit) << c.line << " in " << c.rect;
  }
}

TEST_F(DigitalReadoutTest, AtDisplayScaleTwoDrawsFromBakesForThatScale) {
  make(2.0f);
  // 1200 points = 2400 pixels wide: big 152 points = 304 pixels, small 72 = 144.
  const std::vector<TextRun> runs = draw(at(9, 5, 7, ms(42)), {{0, 0}, {2400, 400}});
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_NEAR(runs[0].size, 304.0f, 1e-3);
  EXPECT_FLOAT_EQ(runs[0].font->FontSize, 304.0f);
  EXPECT_NEAR(runs[6].size, 144.0f, 1e-3);
  EXPECT_FLOAT_EQ(runs[6].font->FontSize, 144.0f);
  // 600 points wide at scale 2: 97.2 points = 194.4 pixels, from the rung just above.
  const std::vector<TextRun> mid = draw(at(9, 5, 7, ms(42)), {{0, 0}, {1200, 400}});
  ASSERT_EQ(mid.size(), 7u);
  EXPECT_NEAR(mid[0].size, 194.4f, 1e-2);
  EXPECT_GE(mid[0].font->FontSize, 194.4f);
  EXPECT_LE(mid[0].font->FontSize, 194.4f * 1.5f);
}

}  // namespace
}  // namespace kestrave
