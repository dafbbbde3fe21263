/*
 * Checks the tools that other drawing tests rely on, by drawing known things through a real ImGui
 * context and comparing what is read back. Text, line segments, clock angles and rasterised pixels
 * each have a test. The geometry and pixel tests turn anti-aliasing off, so that edges have no
 * fringe and the expected numbers can be worked out by hand.
 */
#include "support/imgui_harness.h"

#include <gtest/gtest.h>

#include "support/draw_reader.h"
#include "support/soft_raster.h"

namespace kestrave::harness {
namespace {

// Records a failure and returns null, because a fatal assertion cannot be used in a function with
// a result. Each test then stops at its own ASSERT_TRUE(h).
std::unique_ptr<ImGuiHarness> make(bool anti_aliased) {
  ImGuiHarness::Options options;
  options.display_size = {400, 300};
  options.anti_aliased = anti_aliased;
  auto h = ImGuiHarness::create(options);
  if (!h) {
    ADD_FAILURE() << h.error().chain();
    return nullptr;
  }
  return std::move(h).value();
}

TEST(ReadText, ReadsWidgetTextWithSpacesSymbolsAndJapanese) {
  auto h = make(true);
  ASSERT_TRUE(h);
  const auto body = [] {
    ImGui::SetNextWindowPos({10, 10});
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::TextUnformatted("\xE2\x98\xB0 Hide");
    ImGui::TextColored({1, 0, 0, 1},
                       "Veltrane \xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96\xE5\xA4\xB1\xE6\x95\x97");
    ImGui::End();
  };
  // A new window that sizes itself to its contents shows from its second frame.
  h->frame(body);
  const ImDrawData& data = h->frame(body);
  const std::vector<TextRun> runs = read_text(data, h->atlas());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "\xE2\x98\xB0 Hide");
  // The harness leaves its context current after a frame, so this looks up the style the text was
  // drawn with.
  EXPECT_EQ(runs[0].colour, ImGui::GetColorU32(ImGuiCol_Text));
  EXPECT_FLOAT_EQ(runs[0].size, 13.0f);
  EXPECT_EQ(runs[1].text, "Veltrane \xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96\xE5\xA4\xB1\xE6\x95\x97");
  EXPECT_EQ(runs[1].colour, IM_COL32(255, 0, 0, 255));
  // y grows downwards, so the second line has the larger one.
  EXPECT_GT(runs[1].min.y, runs[0].min.y);
}

TEST(ReadShapes, LinesWithoutAntiAliasingAreLoneSegments) {
  auto h = make(false);
  ASSERT_TRUE(h);
  const ImDrawData& data = h->canvas_frame([](ImDrawList& list) {
    // Two points make a single segment: `a` runs 60 pixels straight up, `b` 60 pixels to the
    // right.
    const ImVec2 a[2] = {{100, 100}, {100, 40}};
    const ImVec2 b[2] = {{100, 100}, {160, 100}};
    list.AddPolyline(a, 2, IM_COL32(1, 2, 3, 255), 0, 4.0f);
    list.AddPolyline(b, 2, IM_COL32(4, 5, 6, 128), 0, 2.5f);
    // The disc has the colour of the first line on purpose: picking by colour returns both, and
    // as_segment must tell them apart by their geometry.
    list.AddCircleFilled({50, 50}, 10, IM_COL32(1, 2, 3, 255));
  });
  const std::vector<Shape> shapes = read_shapes(data);
  const auto first = shapes_with_colour(shapes, IM_COL32(1, 2, 3, 255));
  ASSERT_EQ(first.size(), 2u);  // the line and the disc
  Segment s;
  ASSERT_TRUE(as_segment(*first[0], &s));
  EXPECT_FALSE(as_segment(*first[1], &s));
  // Read again so that `s` holds the line, whatever the call on the disc did to it.
  ASSERT_TRUE(as_segment(*first[0], &s));
  EXPECT_NEAR(s.from.x, 100, 1e-4);
  EXPECT_NEAR(s.from.y, 100, 1e-4);
  EXPECT_NEAR(s.to.y, 40, 1e-4);
  // 160 is the largest coordinate of the two lines, the end of `b`.
  EXPECT_NEAR(s.width, 4.0f, stroke_width_tolerance(4.0f, 160.0f));
  EXPECT_NEAR(clock_angle(s.from, s.to), 0.0f, 1e-3);
  // The outline's vertices lie on the circle, so the farthest one from the centre gives the
  // radius.
  EXPECT_NEAR(first[1]->reach_from(first[1]->centre()), 10.0f, 0.01f);

  const auto second = shapes_with_colour(shapes, IM_COL32(4, 5, 6, 128));
  ASSERT_EQ(second.size(), 1u);
  ASSERT_TRUE(as_segment(*second[0], &s));
  EXPECT_NEAR(s.width, 2.5f, stroke_width_tolerance(2.5f, 160.0f));
  EXPECT_NEAR(s.length(), 60.0f, 1e-4);
  EXPECT_NEAR(clock_angle(s.from, s.to), 90.0f, 1e-3);
}

TEST(ClockAngle, ClockwiseFromTwelve) {
  const ImVec2 c = {10, 10};
  EXPECT_NEAR(clock_angle(c, {10, 0}), 0.0f, 1e-4);
  EXPECT_NEAR(clock_angle(c, {20, 10}), 90.0f, 1e-4);
  EXPECT_NEAR(clock_angle(c, {10, 20}), 180.0f, 1e-4);
  EXPECT_NEAR(clock_angle(c, {0, 10}), 270.0f, 1e-4);
  // Up and to the left is 45 degrees short of a full turn, so this also checks that the result
  // wraps to 315 rather than -45.
  EXPECT_NEAR(clock_angle(c, {0, 0}), 315.0f, 1e-4);
}

TEST(Rasterise, BlendsWithStraightAlphaAndClips) {
  auto h = make(false);
  ASSERT_TRUE(h);
  const ImDrawData& data = h->canvas_frame([](ImDrawList& list) {
    list.AddRectFilled({0, 0}, {100, 100}, IM_COL32(255, 255, 255, 255));
    list.AddRectFilled({50, 50}, {150, 150}, IM_COL32(255, 0, 0, 128));
    // Only the strip from x = 200 to 210 lets drawing through, so the green rectangle, 150 to 300
    // wide, should show in those ten columns alone.
    list.PushClipRect({200, 0}, {210, 300});
    list.AddRectFilled({150, 0}, {300, 20}, IM_COL32(0, 255, 0, 255));
    list.PopClipRect();
  });
  int tw = 0, th = 0;
  // Filled shapes sample the atlas's white pixel, so the rasteriser needs the texture even with no
  // text drawn.
  const unsigned char* atlas = h->atlas_rgba(&tw, &th);
  const Image img = rasterise(data, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  ASSERT_EQ(img.width, 400);
  ASSERT_EQ(img.height, 300);
  const auto px = [&](int x, int y) {
    // Rows follow each other with four bytes a pixel: in this image of 400 columns, (0, 1) starts
    // at byte 1600. Widening `y` first keeps the product out of int.
    const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return IM_COL32(p[0], p[1], p[2], p[3]);
  };
  EXPECT_EQ(px(10, 10), IM_COL32(255, 255, 255, 255));
  // Red stays 255; green and blue keep 255 × (1 - 128/255) = 127 of the white.
  EXPECT_EQ(px(75, 75), IM_COL32(255, 127, 127, 255));  // red at 128/255 over white
  // Red is 255 × 128/255 = 128, and the opaque background keeps the alpha at 255.
  EXPECT_EQ(px(120, 120), IM_COL32(128, 0, 0, 255));    // over black
  EXPECT_EQ(px(205, 10), IM_COL32(0, 255, 0, 255));
  // Inside the green rectangle but left of the clip strip, and outside the other two, so the
  // background shows.
  EXPECT_EQ(px(160, 10), IM_COL32(0, 0, 0, 255));  // clipped away
  // Pixel 99 covers 99 to 100, the last one inside the white square. Pixel 100 lies beyond it, so
  // there the red blends with black instead.
  EXPECT_EQ(px(99, 99), IM_COL32(255, 127, 127, 255));
  EXPECT_EQ(px(100, 100), IM_COL32(128, 0, 0, 255));  // rectangles end at their max edge
}

}  // namespace
}  // namespace kestrave::harness
