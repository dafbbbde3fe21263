#include "main/clock_app.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/fake_frame.h"

namespace kestrave {
namespace {

using Commands = std::vector<std::string>;

struct KeyCase {
  const char* name;
  bool escape, ctrl_h;
  Commands commands;  // to the main window, in order
  bool menu_visible, always_on_top, frameless;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class ClockAppKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ClockAppKeys, SendWindowCommandsInOrder) {
  const KeyCase& c = GetParam();
  ui::CreationContext creation;
  ClockApp app(creation);
  testing::FakeFrame frame;
  frame.pressed = {c.escape, c.ctrl_h};
  app.update(frame);
  EXPECT_EQ(frame.main.commands, c.commands);
  EXPECT_EQ(app.flags().menu_visible, c.menu_visible);
  EXPECT_EQ(app.always_on_top(), c.always_on_top);
  EXPECT_EQ(app.frameless(), c.frameless);
}

const Commands kNormal{"restore", "level normal", "decorations on", "focus"};
const Commands kBare{"level always-on-top", "decorations off", "focus"};

INSTANTIATE_TEST_SUITE_P(Keys, ClockAppKeys,
                         ::testing::Values(KeyCase{"none", false, false, {}, true, false, false},
                                           KeyCase{"escape", true, false, kNormal, true, false,
                                                   false},
                                           KeyCase{"ctrl_h", false, true, kBare, false, true, true},
                                           // Ctrl+H is applied last and wins.
                                           KeyCase{"both", true, true,
                                                   [] {
                                                     Commands all = kNormal;
                                                     all.insert(all.end(), kBare.begin(),
                                                                kBare.end());
                                                     return all;
                                                   }(),
                                                   false, true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ClockApp, EscapeAfterCtrlHBringsTheNormalWindowBack) {
  ui::CreationContext creation;
  ClockApp app(creation);
  testing::FakeFrame bare;
  bare.pressed.ctrl_h = true;
  app.update(bare);
  ASSERT_FALSE(app.flags().menu_visible);
  EXPECT_EQ(bare.main.level(), ui::WindowLevel::AlwaysOnTop);
  EXPECT_FALSE(bare.main.decorated());

  bare.main.commands.clear();
  bare.pressed = {true, false};
  app.update(bare);
  EXPECT_EQ(bare.main.commands, kNormal);
  EXPECT_TRUE(app.flags().menu_visible);
  EXPECT_EQ(bare.main.level(), ui::WindowLevel::Normal);
  EXPECT_TRUE(bare.main.decorated());

  bare.main.commands.clear();
  bare.pressed = {};
  app.update(bare);
  EXPECT_TRUE(bare.main.commands.empty()) << "keys act once, in the frame they were pressed";
}

TEST(ClockApp, StartsWithTheDarkStyleAndTheMenuShown) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::StyleColorsLight();
  ImGuiStyle dark;
  ImGui::StyleColorsDark(&dark);
  ui::CreationContext creation{context, 1.0f};
  ClockApp app(creation);
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_FLOAT_EQ(bg.x, dark.Colors[ImGuiCol_WindowBg].x);
  EXPECT_FLOAT_EQ(bg.w, dark.Colors[ImGuiCol_WindowBg].w);
  EXPECT_TRUE(app.flags().menu_visible);
  EXPECT_FALSE(app.flags().inverted);
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace kestrave
