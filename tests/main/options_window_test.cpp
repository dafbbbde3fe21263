// The options window as a person uses it: headless frames for the main window
// and for the options window, each with its own Dear ImGui context as in the
// program, and simulated clicks.

#include "main/options_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/imgui_harness.h"
#include "ui/theme.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::TextRun;
using Commands = std::vector<std::string>;

// Runs a secondary window's drawing in a frame of its own context, then gives the
// main window's context back, as the event loop does.
class TwoContextFrame : public testing::FakeFrame {
 public:
  ImGuiHarness* options = nullptr;
  const ImDrawData* options_data = nullptr;

  void show_secondary_window(std::string_view id, const ui::SecondaryWindowSpec& spec,
                             const DrawSecondary& draw) override {
    Secondary& s = secondaries[std::string(id)];
    s.spec = spec;
    ImGuiContext* main_context = ImGui::GetCurrentContext();
    options_data = &options->frame([&] { draw(s); });
    ImGui::SetCurrentContext(main_context);
  }
};

// A main window whose frame size the window manager does not report.
class NoFrameWindow : public testing::RecordingWindow {
 public:
  std::optional<ui::ScreenRect> outer_rect() const override { return std::nullopt; }
};
class NoFrameFrame : public TwoContextFrame {
 public:
  NoFrameWindow bare;
  ui::WindowControl& main_window() override { return bare; }
};

using testing::same;

class OptionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = testing::make_harness();
    ASSERT_NE(main_, nullptr);
    options_ = testing::make_harness({.display_size = {420, 360}});
    ASSERT_NE(options_, nullptr);
    frame_.options = options_.get();
    // The options window's own frames, drawn inside the main window's; the mouse
    // acts on the options window.
    options_window_ = std::make_unique<testing::GuiDriver>(
        *options_, testing::GuiDriver::OwnContext{[this]() -> const ImDrawData& {
          show();
          return *frame_.options_data;
        }});
    // The program's light and dark styles (opaque windows, framed controls).
    apply_theme(light_, true, false);
    apply_theme(dark_, false, false);
  }

  OptionsState state() { return {on_top_, frameless_, schedule_, flags_}; }
  // One frame of the main window that shows the options window.
  bool show(bool first_frame = false, TwoContextFrame* frame = nullptr) {
    TwoContextFrame& f = frame ? *frame : frame_;
    bool closed = false;
    main_->frame([&] { closed = show_options_window(f, first_frame, state()); });
    return closed;
  }
  // `text` drawn in the options window; in the row of `row` when given.
  TextRun run_of(std::string_view text, std::string_view row = {}) {
    const TextRun* r = options_window_->find(text, row);
    if (r != nullptr) return *r;
    ADD_FAILURE() << "no " << text << " in row " << row;
    TextRun none;
    none.min = none.max = {-1, -1};
    return none;
  }
  ImVec2 centre_of(std::string_view text, std::string_view row = {}) {
    return run_of(text, row).centre();
  }
  void click(std::string_view text, std::string_view row = {}) {
    options_window_->click(text, row);
  }
  Commands& options_commands() {
    return frame_.secondaries.at(OPTIONS_VIEWPORT_ID).window_.commands;
  }

  std::unique_ptr<ImGuiHarness> main_, options_;
  std::unique_ptr<testing::GuiDriver> options_window_;
  TwoContextFrame frame_;
  bool on_top_ = false;
  bool frameless_ = false;
  InvertSchedule schedule_;
  DisplayFlags flags_;
  ImGuiStyle light_, dark_;
};

TEST_F(OptionsWindowTest, FirstFramePlacesShowsRaisesAndFocusesLaterFramesDoNot) {
  for (const bool on_top : {false, true}) {
    SCOPED_TRACE(on_top);
    frame_.secondaries.clear();
    on_top_ = on_top;
    EXPECT_FALSE(show(true));
    const auto& w = frame_.secondaries.at(OPTIONS_VIEWPORT_ID);
    EXPECT_EQ(w.spec.title, "Options");
    EXPECT_EQ(w.spec.width, 420);
    EXPECT_EQ(w.spec.height, 360);
    EXPECT_TRUE(w.spec.resizable);
    EXPECT_TRUE(w.spec.decorated);
    // 16 points inside the main window's outer top-right corner {99, 70, 1301, 901}.
    EXPECT_EQ(w.spec.x, 1301 - 16 - 420);
    EXPECT_EQ(w.spec.y, 70 + 16);
    EXPECT_TRUE(w.spec.start_hidden);
    EXPECT_TRUE(w.spec.focus);
    EXPECT_EQ(w.window_.commands,
              (Commands{on_top ? "level always-on-top" : "level normal", "visible", "focus"}));

    EXPECT_FALSE(show());
    EXPECT_FALSE(w.spec.x.has_value());
    EXPECT_FALSE(w.spec.start_hidden);
    EXPECT_FALSE(w.spec.focus);
    EXPECT_EQ(w.window_.commands.size(), 3u);
    EXPECT_TRUE(frame_.main.commands.empty());
  }
}

TEST_F(OptionsWindowTest, PlacedByTheInnerRectangleWithoutAFrame) {
  NoFrameFrame frame;
  frame.options = options_.get();
  show(true, &frame);
  const auto& spec = frame.secondaries.at(OPTIONS_VIEWPORT_ID).spec;
  EXPECT_EQ(spec.x, 1300 - 16 - 420);  // inner {100, 100, 1300, 900}
  EXPECT_EQ(spec.y, 100 + 16);
}

TEST_F(OptionsWindowTest, CloseButtonClosesTheWindowAndReportsIt) {
  show(true);
  frame_.secondaries.at(OPTIONS_VIEWPORT_ID).close_button = true;
  EXPECT_TRUE(show());
  EXPECT_EQ(options_commands().back(), "close");
}

TEST_F(OptionsWindowTest, ShowsItsControls) {
  show(true);
  options_window_->draw();
  for (const char* t :
       {"On Top", "fix", "Anti Burn-in", "Base Colors", "Digital", "Analog", "Menu"}) {
    EXPECT_NE(options_window_->find(t), nullptr) << t;
  }
  // Radio buttons: "Black" then "White" in every row, in two columns.
  const auto left = [&](const char* text, const char* row) { return run_of(text, row).min.x; };
  for (const char* row : {"Digital", "Analog", "Menu"}) {
    SCOPED_TRACE(row);
    EXPECT_LT(centre_of(row, row).x, centre_of("Black", row).x);
    EXPECT_LT(centre_of("Black", row).x, centre_of("White", row).x);
    EXPECT_EQ(left("Black", row), left("Black", "Digital"));
    EXPECT_EQ(left("White", row), left("White", "Digital"));
  }

  // A hover text stands beside what it explains, never over its label.
  for (const auto& [checkbox, hover] : {std::pair{"fix", "Hide the window's title bar and border"},
                                        {"Anti Burn-in", "Invert colors on schedule"}}) {
    SCOPED_TRACE(checkbox);
    options_window_->mouse(centre_of(checkbox));
    options_window_->draw();
    options_window_->draw();
    const TextRun* tip = options_window_->find(hover);
    ASSERT_NE(tip, nullptr);
    EXPECT_GT(tip->min.x, run_of(checkbox, checkbox).max.x);
  }
}

TEST_F(OptionsWindowTest, AntiBurnInShowsTheNextInversion) {
  show(true);
  EXPECT_FALSE(options_window_->shows("next inversion at"));
  click("Anti Burn-in");
  options_window_->draw();
  const TextRun* next = options_window_->run_containing("next inversion at ");
  ASSERT_NE(next, nullptr);
  // The next boundary of ten minutes on the wall clock: hh:m0:00.
  const std::string at = next->text.substr(next->text.size() - 8);
  EXPECT_EQ(at.substr(4), "0:00") << next->text;
  EXPECT_GT(next->min.y, run_of("Anti Burn-in", "Anti Burn-in").max.y);
  click("Anti Burn-in");
  options_window_->draw();
  EXPECT_FALSE(options_window_->shows("next inversion at"));
}

TEST_F(OptionsWindowTest, CheckboxesSetTheirFlagAndCommandTheWindows) {
  struct Case {
    const char* label;
    bool* flag;
    Commands main_on, options_on, main_off, options_off;
  };
  const Case cases[] = {
      {"On Top",
       &on_top_,
       {"level always-on-top"},
       {"level always-on-top", "focus"},
       {"level normal"},
       {"level normal", "focus"}},
      {"fix", &frameless_, {"decorations off"}, {}, {"decorations on"}, {}},
  };
  show(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool on : {true, false}) {
      frame_.main.commands.clear();
      options_commands().clear();
      click(c.label);
      EXPECT_EQ(*c.flag, on);
      EXPECT_EQ(frame_.main.commands, on ? c.main_on : c.main_off);
      EXPECT_EQ(options_commands(), on ? c.options_on : c.options_off);
    }
  }
}

TEST_F(OptionsWindowTest, AntiBurnInSwitchesTheScheduleAndLeavesTheColours) {
  show(true);
  flags_.inverted = true;
  const auto before = MonoClock::now();
  click("Anti Burn-in");
  EXPECT_TRUE(schedule_.enabled);
  ASSERT_TRUE(schedule_.next_check.has_value());
  EXPECT_GE(*schedule_.next_check, before);
  EXPECT_LE(*schedule_.next_check, MonoClock::now() + std::chrono::minutes(10));

  schedule_.transition_start = MonoClock::now();  // mid-fade
  click("Anti Burn-in");
  EXPECT_FALSE(schedule_.enabled);
  EXPECT_FALSE(schedule_.next_check.has_value());
  EXPECT_FALSE(schedule_.transition_start.has_value());
  EXPECT_TRUE(flags_.inverted);
  EXPECT_TRUE(frame_.main.commands.empty());
}

TEST_F(OptionsWindowTest, BaseColourRadiosSetTheirFlags) {
  show(true);
  show();
  click("White", "Digital");
  EXPECT_TRUE(flags_.digital_white);
  click("Black", "Analog");
  EXPECT_FALSE(flags_.analog_white);
  // Clicking the chosen one changes nothing.
  click("Black", "Analog");
  EXPECT_FALSE(flags_.analog_white);
  click("Black", "Digital");
  EXPECT_FALSE(flags_.digital_white);
  EXPECT_FALSE(flags_.menu_white);
  EXPECT_FALSE(flags_.inverted);
  // Only the menus' colour touches the style: it is still ImGui's own.
  ImGui::SetCurrentContext(main_->context());
  ImGuiStyle untouched;
  ImGui::StyleColorsDark(&untouched);
  EXPECT_TRUE(
      same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], untouched.Colors[ImGuiCol_WindowBg]));
}

TEST_F(OptionsWindowTest, MenuColourRecoloursTheMainWindowAndThisOneAtOnce) {
  // Inverted with black menus reads light; White menus then read dark.
  flags_.inverted = true;
  ImGui::SetCurrentContext(main_->context());
  ImGui::StyleColorsLight();
  show(true);
  show();
  click("White", "Menu");
  EXPECT_TRUE(flags_.menu_white);
  const auto bg = [](ImGuiHarness& h) {
    ImGui::SetCurrentContext(h.context());
    return ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  };
  EXPECT_TRUE(same(bg(*main_), dark_.Colors[ImGuiCol_WindowBg]));
  EXPECT_TRUE(same(bg(*options_), dark_.Colors[ImGuiCol_WindowBg]));

  flags_.inverted = false;
  click("Black", "Menu");
  EXPECT_FALSE(flags_.menu_white);
  EXPECT_TRUE(same(bg(*main_), dark_.Colors[ImGuiCol_WindowBg]));
  click("White", "Menu");
  EXPECT_TRUE(same(bg(*main_), light_.Colors[ImGuiCol_WindowBg]));
  EXPECT_TRUE(same(bg(*options_), light_.Colors[ImGuiCol_WindowBg]));
}

}  // namespace
}  // namespace kestrave
