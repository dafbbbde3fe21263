/*
 * Runs apply_theme through all four pairs of its two flags and compares the window background with
 * ImGui's own light and dark styles, one channel being enough to tell them apart.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace kestrave {
namespace {

TEST(ThemeTest, LightExactlyWhenOneOfMenuWhiteAndInvertedAndSizesKept) {
  ImGuiStyle light, dark;
  ImGui::StyleColorsLight(&light);
  ImGui::StyleColorsDark(&dark);
  const auto bg = [](const ImGuiStyle& s) { return s.Colors[ImGuiCol_WindowBg].x; };
  struct Case {
    bool menu_white, inverted, light;
  };
  for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                       Case{true, true, false}}) {
    ImGuiStyle style;
    style.ScaleAllSizes(2.0f);
    // Read after scaling, so a theme that put back default sizes would be caught: the default
    // padding of 8 is 16 here.
    const float padding = style.WindowPadding.x;
    apply_theme(style, c.menu_white, c.inverted);
    EXPECT_EQ(bg(style), c.light ? bg(light) : bg(dark));
    EXPECT_EQ(style.WindowPadding.x, padding);
    // Windows and pop-ups float over the large readout: nothing shows through.
    EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].w, 1.0f);
    EXPECT_EQ(style.Colors[ImGuiCol_PopupBg].w, 1.0f);
  }
}

}  // namespace
}  // namespace kestrave
