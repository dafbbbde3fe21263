#include "main/clock_app.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "compare/server_comparison.h"
#include "compare_page/comparison_page.h"
#include "main/menu_bar.h"
#include "main/options_window.h"
#include "milli_clock/fake_query.h"
#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/imgui_harness.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;
using harness::ImGuiHarness;
using harness::TextRun;

// Parts that never leave the process: the clock follows the computer's own
// clock, and no comparison unless a test makes one.
ClockAppParts offline_parts() {
  ClockAppParts parts;
  parts.load_performance_level = [] { return PerformanceLevel::Low; };
  parts.clock.load_servers = [](bool) {
    return Result<std::vector<ServerEntry>>(std::vector<ServerEntry>{{"0.system", "system"}});
  };
  parts.clock.query = [](std::string_view, std::chrono::nanoseconds) -> Result<NtpSample> {
    return Error("no network in this test");
  };
  parts.make_comparison = [](Runtime&) { return std::unique_ptr<ServerComparison>(); };
  return parts;
}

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
  ClockApp app(creation, offline_parts());
  testing::FakeFrame frame;
  frame.pressed = {c.escape, c.ctrl_h};
  auto h = ImGuiHarness::create();
  ASSERT_TRUE(h.ok());
  h.value()->frame([&] { app.update(frame); });
  EXPECT_EQ(frame.main.commands, c.commands);
  EXPECT_EQ(app.flags().menu_visible, c.menu_visible);
  EXPECT_EQ(app.always_on_top(), c.always_on_top);
  EXPECT_EQ(app.frameless(), c.frameless);
}

const Commands NORMAL{"restore", "level normal", "decorations on", "focus"};
const Commands BARE{"level always-on-top", "decorations off", "focus"};

INSTANTIATE_TEST_SUITE_P(Keys, ClockAppKeys,
                         ::testing::Values(KeyCase{"none", false, false, {}, true, false, false},
                                           KeyCase{"escape", true, false, NORMAL, true, false,
                                                   false},
                                           KeyCase{"ctrl_h", false, true, BARE, false, true, true},
                                           // Ctrl+H is applied last and wins.
                                           KeyCase{"both", true, true,
                                                   [] {
                                                     Commands all = NORMAL;
                                                     all.insert(all.end(), BARE.begin(),
                                                                BARE.end());
                                                     return all;
                                                   }(),
                                                   false, true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The application drawn in headless frames, clicked as a person would.
class ClockAppFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = testing::make_harness();
    ASSERT_NE(harness_, nullptr);
    ui::CreationContext creation{harness_->context(), 1.0f};
    ClockAppParts parts = offline_parts();
    parts.fonts = [this] { return &harness_->fonts(); };
    if (make_comparison_) parts.make_comparison = make_comparison_;
    app_ = std::make_unique<ClockApp>(creation, std::move(parts));
    gui_ = std::make_unique<testing::GuiDriver>(*harness_, [this] {
      app_->update(frame_);
      frame_.pressed = {};
    });
  }

  // The text run with `text` in it once the frames have settled.
  const TextRun* shown(std::string_view text) {
    gui_->settle();
    return gui_->run_containing(text);
  }

  std::function<std::unique_ptr<ServerComparison>(Runtime&)> make_comparison_;
  std::unique_ptr<ImGuiHarness> harness_;
  std::unique_ptr<ClockApp> app_;
  testing::FakeFrame frame_;
  std::unique_ptr<testing::GuiDriver> gui_;
};

TEST_F(ClockAppFrames, MenuReadsPagesLeftAndLicenseOptionsHideRight) {
  gui_->settle();
  const TextRun* clock = gui_->run_containing("Milli Clock");
  const TextRun* veltrane = gui_->run_containing("Veltrane");
  const TextRun* license = gui_->run_containing("License");
  const TextRun* options = gui_->run_containing("Options");
  const TextRun* hide = gui_->run_containing("\u2630 Hide");
  ASSERT_TRUE(clock && veltrane && license && options && hide);
  EXPECT_LT(clock->max.x, veltrane->min.x);
  EXPECT_LT(veltrane->max.x, license->min.x);
  EXPECT_LT(license->max.x, options->min.x);
  EXPECT_LT(options->max.x, hide->min.x);
  // The group ends at the right edge (a button's padding and the window's).
  EXPECT_GT(hide->max.x, 1200 - 40);
  EXPECT_LT(hide->max.x, 1200);
  for (const TextRun* item : {veltrane, license, options, hide}) {
    EXPECT_NEAR(item->centre().y, clock->centre().y, 1.0f) << item->text;
  }
  // The clock page is drawn below the menu.
  EXPECT_NE(gui_->run_containing("NTP Server:"), nullptr);
}

TEST_F(ClockAppFrames, WithoutAComparisonVeltraneShowsOnlyTheFailureLabel) {
  gui_->click("Veltrane");
  EXPECT_TRUE(app_->show_compare());
  gui_->settle();
  EXPECT_NE(gui_->run_containing("Veltrane 初期化失敗"), nullptr);
  EXPECT_EQ(gui_->run_containing("NTP Server:"), nullptr);

  gui_->click("Milli Clock");
  EXPECT_FALSE(app_->show_compare());
  gui_->settle();
  EXPECT_EQ(gui_->run_containing("初期化失敗"), nullptr);
  EXPECT_NE(gui_->run_containing("NTP Server:"), nullptr);
}

TEST_F(ClockAppFrames, HideLeavesAFloatingButtonThatBringsOnlyTheMenuBack) {
  gui_->click("\u2630 Hide");
  EXPECT_FALSE(app_->flags().menu_visible);
  gui_->settle();
  EXPECT_EQ(gui_->run_containing("Milli Clock"), nullptr);
  EXPECT_EQ(gui_->run_containing("NTP Server:"), nullptr) << "the pages leave out their controls";
  // Top right, 12 points in, on a black frame at alpha 160.
  const auto backdrops = harness::shapes_with_colour(gui_->shapes, IM_COL32(0, 0, 0, 160));
  ASSERT_FALSE(backdrops.empty());
  const harness::Shape& backdrop = *backdrops.back();
  EXPECT_NEAR(backdrop.max().x, 1200 - 12, 1.0f);
  EXPECT_NEAR(backdrop.min().y, 12, 1.0f);
  // "☰": three white bars on whole pixels, in the middle of the frame (its
  // rounded corners move the fill's outermost vertices by less than a pixel).
  auto bars = harness::shapes_with_colour(gui_->shapes, SHOW_MENU_GLYPH_COLOUR);
  std::erase_if(bars, [&](const harness::Shape* s) {  // the white dial face
    return s->min().x < backdrop.min().x || s->max().y > backdrop.max().y;
  });
  ASSERT_EQ(bars.size(), 3u);
  ImVec2 lo = bars[0]->min(), hi = bars[0]->max();
  for (const harness::Shape* bar : bars) {
    for (const float v : {bar->min().x, bar->min().y, bar->max().x, bar->max().y}) {
      EXPECT_EQ(v, std::round(v)) << "on whole pixels";
    }
    lo = ImVec2(std::min(lo.x, bar->min().x), std::min(lo.y, bar->min().y));
    hi = ImVec2(std::max(hi.x, bar->max().x), std::max(hi.y, bar->max().y));
  }
  EXPECT_NEAR(lo.x - backdrop.min().x, backdrop.max().x - hi.x, 1.0f);
  EXPECT_NEAR(lo.y - backdrop.min().y, backdrop.max().y - hi.y, 1.0f);

  gui_->click_at(ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f));
  EXPECT_TRUE(app_->flags().menu_visible);
  EXPECT_TRUE(frame_.main.commands.empty()) << "the window keeps its level and frame";
  EXPECT_NE(shown("Milli Clock"), nullptr);
}

TEST_F(ClockAppFrames, OptionsOpenPlacedAndCtrlHOrEscapeCloseThem) {
  for (const bool ctrl_h : {true, false}) {
    SCOPED_TRACE(ctrl_h ? "Ctrl+H" : "Escape");
    if (!app_->flags().menu_visible) {
      frame_.pressed.escape = true;
      gui_->draw();
    }
    gui_->click("Options");
    ASSERT_TRUE(app_->options_open());
    auto it = frame_.secondaries.find(OPTIONS_VIEWPORT_ID);
    ASSERT_NE(it, frame_.secondaries.end());
    EXPECT_EQ(it->second.spec.title, "Options");
    frame_.secondaries.clear();

    frame_.pressed = {!ctrl_h, ctrl_h};
    gui_->draw();
    EXPECT_FALSE(app_->options_open());
    ASSERT_TRUE(frame_.secondaries.empty()) << "not shown again once closed";
  }
}

TEST_F(ClockAppFrames, OptionsCloseButtonClosesOnlyTheOptions) {
  gui_->click("Options");
  ASSERT_TRUE(app_->options_open());
  frame_.secondaries[OPTIONS_VIEWPORT_ID].close_button = true;
  gui_->draw();
  EXPECT_FALSE(app_->options_open());
  EXPECT_EQ(frame_.secondaries[OPTIONS_VIEWPORT_ID].window_.commands.back(), "close");
  EXPECT_TRUE(frame_.main.commands.empty());
}

TEST_F(ClockAppFrames, LicenseOpensTheAboutWindowAndAgainKeepsItOpen) {
  gui_->click("License");
  EXPECT_TRUE(app_->show_about());
  EXPECT_NE(shown("About / License"), nullptr);
  gui_->click("License");
  EXPECT_TRUE(app_->show_about());
  EXPECT_NE(shown("About / License"), nullptr);
}

class ClockAppWithComparison : public ClockAppFrames {
 protected:
  void SetUp() override {
    make_comparison_ = [](Runtime& runtime) {
      return ServerComparison::create(runtime, {{"1.Fake", "fake.invalid"}},
                                      [](std::string_view, std::chrono::nanoseconds) {
                                        return Result<NtpSample>(Error("no answer"));
                                      });
    };
    ClockAppFrames::SetUp();
  }
};

TEST_F(ClockAppWithComparison, VeltraneShowsTheComparisonPage) {
  ASSERT_NE(app_->comparison(), nullptr);
  gui_->click("Veltrane");
  gui_->settle();
  EXPECT_NE(gui_->run_containing("NTP Time Comparison"), nullptr);
  EXPECT_NE(gui_->run_containing("1.Fake"), nullptr);
  EXPECT_EQ(gui_->run_containing("初期化失敗"), nullptr);
}

// Results reach the histories whichever page is shown, and while the window
// rests without frames: nothing piles up in the channel.
TEST_F(ClockAppWithComparison, ResultsAreAppliedOnEveryPageAndWhileResting) {
  ServerComparison& c = *app_->comparison();
  const Sender<ServerResult> results = c.results_sender();
  auto send_one = [&] {
    results.send({"1.Fake", "fake.invalid", ComparisonSample{0.001, 0.01, 2}});
  };
  const ServerHistory& h = c.histories().at("1.Fake");
  ASSERT_FALSE(app_->show_compare());
  send_one();
  gui_->draw();  // the clock page
  EXPECT_EQ(h.samples.size(), 1u);
  send_one();
  app_->rest();  // minimized: no frame
  EXPECT_EQ(h.samples.size(), 2u);
  gui_->click("Veltrane");
  send_one();
  gui_->draw();
  EXPECT_EQ(h.samples.size(), 3u);
}

// Every character a page or window shows has a glyph in the atlas. ImGui draws
// the fonts' fallback, U+FFFD, for one that has none, and that reads back as
// U+FFFD: a text shown without its entry in text/program_texts.h fails here.
std::vector<std::string> runs_with_missing_glyphs(testing::GuiDriver& gui) {
  gui.settle();
  std::vector<std::string> out;
  for (const TextRun& r : gui.runs) {
    if (r.text.find(texts::REPLACEMENT_MARK) != std::string::npos) out.push_back(r.text);
  }
  return out;
}

class GlyphCoverage : public ClockAppFrames {
 protected:
  void SetUp() override {
    make_comparison_ = [](Runtime& runtime) {
      // A title too long for its card ends in "…".
      return ServerComparison::create(
          runtime, {{"1.A-label-far-longer-than-any-card-is-wide", "ntp.a-long-host-name.example"}},
          [](std::string_view, std::chrono::nanoseconds) {
            return Result<NtpSample>(Error("no answer"));
          });
    };
    ClockAppFrames::SetUp();
  }
};

TEST_F(GlyphCoverage, ACharacterWithoutAGlyphReadsAsTheReplacementMark) {
  for (const ImFont* font : {harness_->fonts().text(), harness_->fonts().monospace()}) {
    EXPECT_EQ(font->FallbackChar, 0xFFFD) << "the check below would not see a missing glyph";
  }
  testing::GuiDriver unlisted(*harness_, [] {
    ImGui::Begin("unlisted");
    ImGui::TextUnformatted("\u672A\u767B\u9332");  // not in any program text
    ImGui::End();
  });
  EXPECT_EQ(runs_with_missing_glyphs(unlisted), std::vector<std::string>{"\uFFFD\uFFFD\uFFFD"});
}

TEST_F(GlyphCoverage, EveryPageAndWindowShowsOnlyGlyphsTheAtlasHas) {
  const std::vector<std::string> none;
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "clock page, split view";
  gui_->choose("Split", "Digital");
  ASSERT_TRUE(gui_->shows(texts::SIZE_DOWN));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "digital view and its size buttons";
  gui_->choose("Digital", "Analog");
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "analog view";
  gui_->click("Options");
  ASSERT_TRUE(gui_->shows("Anti Burn-in"));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "Options window";
  gui_->click("License");
  ASSERT_TRUE(gui_->shows("Terms of use"));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "About window";
  gui_->click("Veltrane");
  ASSERT_TRUE(gui_->shows(texts::ELLIPSIS));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "comparison page";
  gui_->click(texts::HIDE_MENU);
  EXPECT_FALSE(gui_->shows("Veltrane"));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), none) << "without the menu";
}

TEST_F(ClockAppFrames, TheComparisonFailureLabelHasItsGlyphs) {
  gui_->click("Veltrane");
  ASSERT_TRUE(gui_->shows(texts::COMPARISON_FAILED));
  EXPECT_EQ(runs_with_missing_glyphs(*gui_), std::vector<std::string>{});
}

TEST(ClockAppLifetime, ClosingDuringAQueryWaitsForItWithoutTearingTheRunTimeFirst) {
  // The clock's query runs on the run time's blocking pool: the clock must stop
  // before the run time does, or its worker would wait on a job that never ends.
  std::atomic<bool> query_started = false;
  std::atomic<bool> query_returned = false;
  ClockAppParts parts = offline_parts();
  parts.clock.load_servers = [](bool) {
    return Result<std::vector<ServerEntry>>(std::vector<ServerEntry>{{"1.Slow", "slow.invalid"}});
  };
  parts.clock.query = [&](std::string_view, std::chrono::nanoseconds) -> Result<NtpSample> {
    query_started = true;
    std::this_thread::sleep_for(300ms);
    query_returned = true;
    return Error("no answer");
  };
  ui::CreationContext creation;
  auto app = std::make_unique<ClockApp>(creation, std::move(parts));
  while (!query_started) std::this_thread::sleep_for(5ms);
  app.reset();
  EXPECT_TRUE(query_returned);
}

TEST(ClockAppLifetime, PerformanceLevelReachesClockAndComparison) {
  for (const PerformanceLevel level : {PerformanceLevel::Low, PerformanceLevel::Max}) {
    ClockAppParts parts = offline_parts();
    parts.load_performance_level = [level] { return level; };
    parts.make_comparison = [](Runtime& runtime) {
      return ServerComparison::create(runtime, {}, {});
    };
    ui::CreationContext creation;
    ClockApp app(creation, std::move(parts));
    const bool max = level == PerformanceLevel::Max;
    EXPECT_EQ(app.clock().performance_max, max);
    ASSERT_NE(app.comparison_page(), nullptr);
    EXPECT_EQ(app.comparison_page()->performance_max, max);
  }
}

TEST(ClockAppLifetime, WithoutARunTimeThereIsNoComparisonAndTheClockStillRuns) {
  ClockAppParts parts = offline_parts();
  parts.make_runtime = [] { return Result<std::unique_ptr<Runtime>>(Error("no threads")); };
  bool asked = false;
  parts.make_comparison = [&](Runtime&) {
    asked = true;
    return std::unique_ptr<ServerComparison>();
  };
  ui::CreationContext creation;
  ClockApp app(creation, std::move(parts));
  EXPECT_FALSE(asked);
  EXPECT_EQ(app.comparison(), nullptr);
  for (int i = 0; i < 200 && !app.clock().sync_state().last_sync; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(app.clock().sync_state().last_sync) << "the system entry synchronised";
}

}  // namespace
}  // namespace kestrave
