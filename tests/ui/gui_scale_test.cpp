#include "ui/gui_scale.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace kestrave::ui {
namespace {

TEST(GuiScale, PointsToPixels) {
  EXPECT_EQ(points_to_pixels(1200, 1.0f), 1200);
  EXPECT_EQ(points_to_pixels(1200, 1.5f), 1800);
  EXPECT_EQ(points_to_pixels(800, 1.5f), 1200);
  EXPECT_EQ(points_to_pixels(800, 1.25f), 1000);
  EXPECT_EQ(points_to_pixels(420, 1.75f), 735);
  EXPECT_EQ(points_to_pixels(0.2f, 1.0f), 1) << "a window is never empty";
}

TEST(GuiScale, StyleSizesScaleFromDefaultsAndColoursStay) {
  ImGuiStyle current;
  current.Colors[ImGuiCol_WindowBg] = ImVec4(0.9f, 0.8f, 0.7f, 1.0f);
  current.WindowPadding = ImVec2(99, 99);  // a size set before must not compound

  const ImGuiStyle defaults;
  const ImGuiStyle scaled = scaled_style(current, 1.5f);
  EXPECT_FLOAT_EQ(scaled.WindowPadding.x, defaults.WindowPadding.x * 1.5f);
  EXPECT_FLOAT_EQ(scaled.ItemSpacing.y, defaults.ItemSpacing.y * 1.5f);
  EXPECT_FLOAT_EQ(scaled.ScrollbarSize, 21.0f);  // 14 * 1.5
  EXPECT_FLOAT_EQ(scaled.Colors[ImGuiCol_WindowBg].x, 0.9f);
  EXPECT_FLOAT_EQ(scaled.Colors[ImGuiCol_WindowBg].z, 0.7f);
  // Frame outlines are whole pixels, never thinner than one.
  EXPECT_EQ(scaled.FrameBorderSize, 2.0f);
  EXPECT_EQ(scaled_style(current, 1.0f).FrameBorderSize, 1.0f);
  EXPECT_EQ(scaled_style(current, 1.25f).FrameBorderSize, 1.0f);

  const ImGuiStyle back = scaled_style(scaled, 1.0f);
  EXPECT_FLOAT_EQ(back.WindowPadding.x, defaults.WindowPadding.x);
}

}  // namespace
}  // namespace kestrave::ui
