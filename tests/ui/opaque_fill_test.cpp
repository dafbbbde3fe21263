// fill_opaque against AddRectFilled: the pure parts, and on a real OpenGL
// context (run through tests/support/run_with_x11.py with the event loop tests)
// that its clear paints exactly the pixels the renderer gives the rectangle.
#include "ui/opaque_fill.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gl_capture.h"
#include "ui/event_loop.h"

namespace kestrave::ui {
namespace {

TEST(OpaqueFill, CoversThePixelsWhoseCentresLieInside) {
  struct Case {
    ImVec2 min, max;
    PixelBox box;
  };
  const Case cases[] = {
      {{10, 20}, {30, 25}, {10, 20, 30, 25}},  // whole pixels
      // Centres on edges: in on the left and the bottom, out on the right and the top.
      {{10.5f, 20.5f}, {30.5f, 25.5f}, {10, 21, 30, 26}},
      {{10.6f, 20.4f}, {30.4f, 25.6f}, {11, 20, 30, 26}},
      {{10.2f, 20.2f}, {10.4f, 20.4f}, {10, 20, 10, 20}},  // no centre inside: nothing
      {{-3.7f, -0.5f}, {2.49f, 0.51f}, {-4, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    const PixelBox got = covered_pixels(c.min, c.max);
    EXPECT_EQ((std::array{got.x0, got.y0, got.x1, got.y1}),
              (std::array{c.box.x0, c.box.y0, c.box.x1, c.box.y1}))
        << c.min.x << "," << c.min.y << " - " << c.max.x << "," << c.max.y;
  }
}

TEST(OpaqueFill, BlendOverKeepsTheEnds) {
  const ImU32 below = IM_COL32(13, 250, 128, 255);
  EXPECT_EQ(blend_over(IM_COL32(200, 100, 7, 255), below), IM_COL32(200, 100, 7, 255));
  EXPECT_EQ(blend_over(IM_COL32(200, 100, 7, 0), below), below);
  // Half of white over black: 255 × 128 / 255 rounds to 128.
  EXPECT_EQ(blend_over(IM_COL32(255, 255, 255, 128), IM_COL32(0, 0, 0, 255)),
            IM_COL32(128, 128, 128, 255));
}

class OpaqueFillList : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {400, 300};
    io.Fonts->Build();
    ImGui::NewFrame();
  }
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext(context_);
  }
  ImGuiContext* context_ = nullptr;
};

TEST_F(OpaqueFillList, ReadsBackWhatWasFilledAndDrawsNothing) {
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  const int indices = list.IdxBuffer.Size;
  fill_opaque(list, {1.5f, 2}, {40, 50.25f}, IM_COL32(10, 20, 30, 255));
  fill_opaque(list, {5, 5}, {5, 9}, IM_COL32(10, 20, 30, 255));  // empty: left out
  EXPECT_EQ(list.IdxBuffer.Size, indices);                       // no triangles
  std::vector<OpaqueFill> fills;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (auto fill = opaque_fill_of(list, cmd)) fills.push_back(*fill);
  }
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].min.x, 1.5f);
  EXPECT_EQ(fills[0].max.y, 50.25f);
  EXPECT_EQ(fills[0].colour, IM_COL32(10, 20, 30, 255));
}

TEST_F(OpaqueFillList, TranslucentColoursAreBlendedAsBefore) {
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  fill_opaque(list, {0, 0}, {10, 10}, IM_COL32(10, 20, 30, 128));
  for (const ImDrawCmd& cmd : list.CmdBuffer) EXPECT_FALSE(opaque_fill_of(list, cmd));
  EXPECT_EQ(list.IdxBuffer.Size, 6);  // AddRectFilled's two triangles
  EXPECT_EQ(list.VtxBuffer.back().col, IM_COL32(10, 20, 30, 128));
}

// On screen: each case once as AddRectFilled and once as fill_opaque, a whole
// number of pixels to the right; both within the same clip rectangle, moved
// likewise. What the renderer painted is read back before the frame is shown.
constexpr float SHIFT = 200.0f;
constexpr ImU32 BACKGROUND = IM_COL32(0, 0, 0, 255);

struct ScreenCase {
  ImVec2 min, max;
  ImVec4 clip;  // x0, y0, x1, y1
  ImU32 colour;
};
const ScreenCase SCREEN_CASES[] = {
    {{10, 10}, {60, 40}, {0, 0, 400, 300}, IM_COL32(14, 17, 23, 255)},
    {{10.5f, 50.5f}, {60.5f, 80.5f}, {0, 0, 400, 300}, IM_COL32(255, 255, 255, 255)},
    {{10.25f, 90.75f}, {60.75f, 120.25f}, {0, 0, 400, 300}, IM_COL32(0, 85, 170, 255)},
    {{10.4f, 130.6f},
     {60.6f, 160.4f},
     {20.5f, 135.25f, 50.75f, 155.5f},
     IM_COL32(200, 210, 220, 255)},
    {{10, 170}, {60, 171}, {0, 0, 400, 300}, IM_COL32(230, 237, 243, 255)},          // one row
    {{10, 180}, {60, 200}, {30.9f, 185.1f, 31.2f, 199.9f}, IM_COL32(1, 2, 3, 255)},  // a sliver
};

// Translucent colours over opaque ones, drawn blended and filled with blend_over:
// the theme's field colours over its window colours, the dark window colour over
// the comparison page's fill (a chart's frame), and the extremes.
struct BlendCase {
  ImU32 top, below;
};
const BlendCase BLEND_CASES[] = {
    {IM_COL32(41, 74, 122, 138), IM_COL32(15, 15, 15, 255)},
    {IM_COL32(41, 74, 122, 138), IM_COL32(14, 17, 23, 255)},
    {IM_COL32(15, 15, 15, 240), IM_COL32(14, 17, 23, 255)},
    {IM_COL32(66, 150, 250, 102), IM_COL32(240, 240, 240, 255)},
    {IM_COL32(255, 255, 255, 1), IM_COL32(0, 0, 0, 255)},
    {IM_COL32(255, 255, 255, 254), IM_COL32(0, 0, 0, 255)},
    {IM_COL32(0, 0, 0, 128), IM_COL32(255, 255, 255, 255)},
    {IM_COL32(200, 100, 7, 77), IM_COL32(13, 250, 128, 255)},
    {IM_COL32(255, 255, 255, 200), IM_COL32(255, 255, 255, 255)},
};
constexpr float BLEND_TOP = 220.0f;
constexpr float BLEND_STEP = 8.0f;

using testing::Capture;
using testing::read_back;

class DrawBoth : public App {
 public:
  explicit DrawBoth(Capture& capture) : capture_(capture) {}
  void update(Frame& frame) override {
    if (++frames_ > 1) {  // the first frame settles the window; the second is read
      frame.main_window().close();
      return;
    }
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    list.AddRectFilled({0, 0}, {400, 300}, BACKGROUND);
    for (const ScreenCase& c : SCREEN_CASES) {
      list.PushClipRect({c.clip.x, c.clip.y}, {c.clip.z, c.clip.w});
      list.AddRectFilled(c.min, c.max, c.colour);
      list.PopClipRect();
      list.PushClipRect({c.clip.x + SHIFT, c.clip.y}, {c.clip.z + SHIFT, c.clip.w});
      fill_opaque(list, {c.min.x + SHIFT, c.min.y}, {c.max.x + SHIFT, c.max.y}, c.colour);
      list.PopClipRect();
    }
    for (std::size_t i = 0; i < std::size(BLEND_CASES); ++i) {
      const BlendCase& c = BLEND_CASES[i];
      const float y = BLEND_TOP + BLEND_STEP * static_cast<float>(i);
      list.AddRectFilled({10, y}, {60, y + BLEND_STEP}, c.below);
      list.AddRectFilled({10, y}, {60, y + BLEND_STEP}, c.top);
      fill_opaque(list, {10 + SHIFT, y}, {60 + SHIFT, y + BLEND_STEP}, blend_over(c.top, c.below));
    }
    list.AddCallback(read_back, &capture_);
    frame.request_repaint();
  }

 private:
  Capture& capture_;
  int frames_ = 0;
};

TEST(OpaqueFillOnScreen, PaintsTheSamePixelsAsTheRenderer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  Capture capture;
  WindowOptions options;
  options.title = "opaque fill test";
  options.width = 400;
  options.height = 300;
  options.resizable = false;
  const Status status =
      run_native(options, [&](CreationContext&) { return std::make_unique<DrawBoth>(capture); });
  ASSERT_TRUE(status) << status.error().chain();
  ASSERT_GE(capture.width, 400);
  const int bottom = static_cast<int>(BLEND_TOP + BLEND_STEP * std::size(BLEND_CASES));
  ASSERT_GE(capture.height, bottom);
  int differing = 0, painted = 0;
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < 70; ++x) {
      const std::uint32_t drawn = capture.at(x, y);
      const std::uint32_t filled = capture.at(x + static_cast<int>(SHIFT), y);
      if (drawn != filled && ++differing < 20) {
        ADD_FAILURE() << "at " << x << "," << y << ": drawn " << std::hex << drawn << ", filled "
                      << filled << std::dec;
      }
      if (filled != BACKGROUND) ++painted;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 4000);  // the cases did paint
}

}  // namespace
}  // namespace kestrave::ui
