// KeptPixels: what may be kept, and on a real OpenGL context (run through
// tests/support/run_with_x11.py with the event loop tests) that the pixels drawn
// back are exactly those the drawing left.
#include "ui/kept_pixels.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gl_capture.h"
#include "ui/event_loop.h"
#include "ui/opaque_fill.h"

namespace kestrave::ui {
namespace {

TEST(DrawingInputs, EqualOnlyWithTheSameBytes) {
  const std::vector<double> values = {1.0, 2.5, -0.0};
  DrawingInputs a, b;
  a.add(3);
  a.add_all(std::span<const double>(values));
  b.add(3);
  b.add_all(std::span<const double>(values));
  EXPECT_EQ(a, b);
  b.clear();
  b.add(3);
  b.add_all(std::span<const double>(values).first(2));  // a value fewer
  EXPECT_NE(a, b);
}

class KeptPixelsList : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = {400, 300};
    ImGui::GetIO().Fonts->Build();
    ImGui::NewFrame();
  }
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext(context_);
  }
  ImGuiContext* context_ = nullptr;
};

TEST_F(KeptPixelsList, OnlyWholePixelsInsideTheClipRectangle) {
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  EXPECT_TRUE(KeptPixels::keepable(list, {10, 10}, {100, 80}));
  EXPECT_FALSE(KeptPixels::keepable(list, {10, 10}, {400, 80}));  // the scissor may end short
  EXPECT_FALSE(KeptPixels::keepable(list, {10.5f, 10}, {100, 80}));
  EXPECT_FALSE(KeptPixels::keepable(list, {10, 10}, {100, 80.25f}));
  EXPECT_FALSE(KeptPixels::keepable(list, {10, 10}, {10, 80}));  // empty
  list.PushClipRect({0, 0}, {90, 300});
  EXPECT_FALSE(KeptPixels::keepable(list, {10, 10}, {100, 80}));  // partly cut off
  list.PopClipRect();
}

TEST_F(KeptPixelsList, NothingIsKeptUntilTheRendererCopied) {
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  DrawingInputs inputs;
  inputs.add(1);
  KeptPixels kept;
  kept.keep(list, inputs, {10, 10}, {100, 80});
  EXPECT_FALSE(kept.holds(inputs, {10, 10}, {100, 80}));
}

// On screen: a drawing of anti-aliased strokes, a dot and text over an opaque
// fill, kept in the second frame, drawn back in the third; both read back.
const ImVec2 KEPT_MIN(23, 17), KEPT_MAX(251, 163);
constexpr ImU32 BACKGROUND = IM_COL32(0, 0, 0, 255);

using testing::Capture;
using testing::read_back;

class KeepThenDrawBack : public App {
 public:
  KeepThenDrawBack(Capture& drawn, Capture& drawn_back, bool& held)
      : drawn_(drawn), drawn_back_(drawn_back), held_(held) {}
  void update(Frame& frame) override {
    ++frames_;
    if (frames_ > 3) {
      frame.main_window().close();
      return;
    }
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    list.AddRectFilled({0, 0}, {400, 300}, BACKGROUND);
    DrawingInputs inputs;
    inputs.add(42);
    if (frames_ == 3) {
      held_ = kept_.holds(inputs, KEPT_MIN, KEPT_MAX);
      if (held_) kept_.draw_back(list);
      list.AddCallback(read_back, &drawn_back_);
    } else {
      fill_opaque(list, KEPT_MIN, KEPT_MAX, IM_COL32(30, 36, 48, 255));
      for (int i = 0; i < 40; ++i) {
        const float x = KEPT_MIN.x + 4.0f + 5.0f * static_cast<float>(i);
        list.AddLine({x, 40.0f + static_cast<float>(i % 7) * 13.0f},
                     {x + 5.0f, 140.0f - static_cast<float>(i % 5) * 17.0f},
                     IM_COL32(255, 159, 64, 255), 1.5f);
      }
      list.AddCircleFilled({200.3f, 60.7f}, 3.0f, IM_COL32(76, 154, 255, 255));
      list.AddRectFilled({60, 30}, {120, 70}, IM_COL32(240, 82, 82, 90));  // translucent
      list.AddText({40, 130}, IM_COL32(230, 237, 243, 255), "Offset 12.459 ms");
      if (frames_ == 2) {
        ASSERT_TRUE(KeptPixels::keepable(list, KEPT_MIN, KEPT_MAX));
        kept_.keep(list, inputs, KEPT_MIN, KEPT_MAX);
        list.AddCallback(read_back, &drawn_);
      }
    }
    frame.request_repaint();
  }

 private:
  Capture& drawn_;
  Capture& drawn_back_;
  bool& held_;
  KeptPixels kept_;
  int frames_ = 0;
};

TEST(KeptPixelsOnScreen, DrawsBackThePixelsTheDrawingLeft) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  Capture drawn, drawn_back;
  bool held = false;
  WindowOptions options;
  options.title = "kept pixels test";
  options.width = 400;
  options.height = 300;
  options.resizable = false;
  const Status status = run_native(options, [&](CreationContext&) {
    return std::make_unique<KeepThenDrawBack>(drawn, drawn_back, held);
  });
  ASSERT_TRUE(status) << status.error().chain();
  ASSERT_TRUE(held) << "the renderer kept nothing";
  ASSERT_EQ(drawn.width, drawn_back.width);
  ASSERT_EQ(drawn.height, drawn_back.height);
  ASSERT_GE(drawn.height, static_cast<int>(KEPT_MAX.y));
  int differing = 0, lit = 0;
  for (int y = static_cast<int>(KEPT_MIN.y); y < static_cast<int>(KEPT_MAX.y); ++y) {
    for (int x = static_cast<int>(KEPT_MIN.x); x < static_cast<int>(KEPT_MAX.x); ++x) {
      const std::uint32_t a = drawn.at(x, y), b = drawn_back.at(x, y);
      if (a != b && ++differing < 20) {
        ADD_FAILURE() << "at " << x << "," << y << ": drawn " << std::hex << a << ", drawn back "
                      << b << std::dec;
      }
      if (a != BACKGROUND) ++lit;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 20000);  // the drawing did paint
}

}  // namespace
}  // namespace kestrave::ui
