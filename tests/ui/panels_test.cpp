#include "ui/panels.h"

#include <gtest/gtest.h>

namespace kestrave::ui {
namespace {

// A bare Dear ImGui context with a display and a built font atlas.
class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(ctx_); }

  // Runs a few frames (auto-sized windows settle in the second) and returns the
  // layout of the last one.
  template <class Draw>
  void frames(Draw draw) {
    for (int i = 0; i < 3; ++i) {
      ImGui::NewFrame();
      draw();
      ImGui::Render();
    }
  }

  ImGuiContext* ctx_;
};

TEST_F(PanelsTest, TopPanelsStackAndTheCentralPanelTakesTheRest) {
  ImVec2 menu_pos, menu_size, bar_pos, central_pos, central_size, after_menu;
  frames([&] {
    PanelLayout layout;
    layout.begin_top_panel("menu");
    ImGui::TextUnformatted("Milli Clock");
    menu_pos = ImGui::GetWindowPos();
    menu_size = ImGui::GetWindowSize();
    layout.end_top_panel();
    after_menu = layout.free_min();
    layout.begin_top_panel("bar");
    ImGui::TextUnformatted("one");
    ImGui::TextUnformatted("two");
    bar_pos = ImGui::GetWindowPos();
    layout.end_top_panel();
    layout.begin_central_panel("page", {.margin = 8, .fill = IM_COL32(14, 17, 23, 255)});
    central_pos = ImGui::GetWindowPos();
    central_size = ImGui::GetWindowSize();
    EXPECT_EQ(ImGui::GetCursorScreenPos().x, 8.0f);  // the margin
    layout.end_central_panel();
  });
  EXPECT_EQ(menu_pos.x, 0);
  EXPECT_EQ(menu_pos.y, 0);
  EXPECT_EQ(menu_size.x, 1200);
  EXPECT_GE(menu_size.y, 20);
  EXPECT_EQ(after_menu.y, menu_size.y);
  EXPECT_EQ(bar_pos.y, menu_size.y);
  EXPECT_GT(central_pos.y, bar_pos.y + 20);
  EXPECT_EQ(central_pos.y + central_size.y, 800);
  EXPECT_EQ(central_size.x, 1200);
}

TEST_F(PanelsTest, CentralPanelPaintsItsFillOrNothing) {
  // The fill is the panel's only geometry here: one quad over its whole area.
  const auto vertices = [&](PanelLayout::CentralStyle style) {
    frames([&] {
      PanelLayout layout;
      layout.begin_central_panel("page", style);
      layout.end_central_panel();
    });
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  EXPECT_GT(vertices({.fill = IM_COL32(14, 17, 23, 255)}), 0);
  EXPECT_EQ(vertices({.no_fill = true}), 0);
}

}  // namespace
}  // namespace kestrave::ui
