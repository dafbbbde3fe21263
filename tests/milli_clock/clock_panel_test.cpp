// The clock page as a person sees and uses it, drawn in headless frames with a
// simulated mouse and keyboard.

#include "milli_clock/clock_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/palettes.h"
#include "milli_clock/clock_panel_logic.h"
#include "page_driver.h"
#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "support/utc_instant.h"
#include "ui/gui_scale.h"
#include "ui/panels.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using harness::ImGuiHarness;
using harness::TextRun;
using testing::PageDriver;

// 10:08:42.137 UTC on some day.
const LocalDateTime INSTANT = at(10, 8, 42, ms(137));

ImU32 col(Rgba8 c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}

// A page over a fixed state and time that records the commands it sends.
class FakeClockPage : public PageDriver {
 public:
  using PageDriver::PageDriver;

  std::vector<ServerEntry> servers = {
      {"0.system", "system"}, {"1.Google", "g.test"}, {"2.Cloudflare", "c.test"}};
  std::size_t selected = 0;
  std::uint64_t interval_secs = 600;
  float size = 1.0f;
  ClockViewMode view_mode = ClockViewMode::Split;
  bool performance_max = false;
  ClockSyncState state;
  std::vector<ClockCommand> sent;
  LabelWidthCache label_width;

 protected:
  void show(ui::PanelLayout& layout) override {
    ClockPanelModel model{selected,
                          interval_secs,
                          size,
                          view_mode,
                          performance_max,
                          servers,
                          [this] { return state; },
                          [] { return INSTANT; },
                          [this](ClockCommand c) { sent.push_back(std::move(c)); },
                          label_width};
    show_clock_panel(frame, layout, flags, h_.fonts(), model);
  }
};

std::string describe(const ClockCommand& c) {
  struct {
    std::string operator()(const ClockCommand::SelectServer& s) const {
      return "SelectServer(" + std::to_string(s.index) + ")";
    }
    std::string operator()(const ClockCommand::SyncNow&) const { return "SyncNow"; }
    std::string operator()(const ClockCommand::SetInterval& s) const {
      return "SetInterval(" + std::to_string(s.seconds) + ")";
    }
    std::string operator()(const ClockCommand::Shutdown&) const { return "Shutdown"; }
  } v;
  return std::visit(v, c.action);
}
std::vector<std::string> describe(const std::vector<ClockCommand>& cs) {
  std::vector<std::string> out;
  for (const ClockCommand& c : cs) out.push_back(describe(c));
  return out;
}
using Sent = std::vector<std::string>;

class ClockPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = testing::make_harness();
    ASSERT_NE(harness_, nullptr);
    page_ = std::make_unique<FakeClockPage>(*harness_);
    page_->settle();
  }

  const testing::ScopedTimeZone tz_{"UTC"};
  std::unique_ptr<ImGuiHarness> harness_;
  std::unique_ptr<FakeClockPage> page_;
};

// The server labels are measured once, not in every frame: a long list costs
// nothing per frame beyond what is drawn.
TEST_F(ClockPanelTest, ServerLabelsAreMeasuredOnce) {
  FakeClockPage& p = *page_;
  const float measured = p.label_width.width;
  EXPECT_EQ(measured, ImGui::CalcTextSize("2.Cloudflare").x);  // the widest
  p.servers[1].label = std::string(200, 'W');
  p.settle();
  EXPECT_EQ(p.label_width.width, measured);
}

TEST_F(ClockPanelTest, ControlsRowLeftToRightAboveTheClock) {
  FakeClockPage& p = *page_;
  const char* order[] = {"NTP Server:", "0.system", "View:",       "Split", "Size",
                         "100%",        "Sync Now", "Interval(s)", "600",   "Waiting for sync..."};
  std::optional<ImVec2> previous;
  for (const char* text : order) {
    const std::optional<ImVec2> at = p.centre_of(text);
    ASSERT_TRUE(at) << text;
    if (previous) {
      EXPECT_GT(at->x, previous->x) << text;
      EXPECT_NEAR(at->y, previous->y, 1.5f) << text;  // one row
    }
    previous = at;
  }
  // Outside the digital view the size controls keep their place but rest (faded).
  EXPECT_LT(p.run_containing("Size")->colour >> IM_COL32_A_SHIFT, 255u);
  EXPECT_EQ(p.run_containing("Waiting for sync...")->colour, ImGui::GetColorU32(ImGuiCol_Text));
  // The row sits 6 points below the top, the clock below the row.
  EXPECT_GT(previous->y, 6.0f);
  const TextRun* millis = p.run_containing("137");
  ASSERT_NE(millis, nullptr);
  EXPECT_EQ(millis->colour, col(DARK_DIGITAL_PALETTE.secondary));
  EXPECT_GT(millis->min.y, previous->y);
  EXPECT_TRUE(p.shows("10"));
  EXPECT_TRUE(p.shows("08"));
  EXPECT_TRUE(p.shows("42"));
}

TEST_F(ClockPanelTest, StatusLineInItsColours) {
  FakeClockPage& p = *page_;
  p.state.last_sync = INSTANT.plus(-5s);  // 10:08:37
  p.state.rtt_us = 12'000;
  p.state.next_sync = std::chrono::steady_clock::now() + 598s + 900ms;
  p.draw();
  const TextRun* ok = p.run_containing("Last sync 10:08:37 (RTT 12 ms, next 9 min 58 s)");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->colour, STATUS_SUCCESS_COLOUR);
  EXPECT_EQ(ok->colour, IM_COL32(107, 255, 147, 255));

  p.state.error = "query failed";  // a failure after the success
  p.draw();
  EXPECT_FALSE(p.shows("Last sync 10:08:37"));
  const TextRun* error = p.run_containing("Error: query failed");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, IM_COL32(255, 107, 107, 255));
}

TEST_F(ClockPanelTest, PickingAServerSendsItsIndexOnce) {
  FakeClockPage& p = *page_;
  p.choose("0.system", "2.Cloudflare");
  EXPECT_EQ(p.selected, 2u);
  EXPECT_EQ(describe(p.sent), Sent{"SelectServer(2)"});
  EXPECT_TRUE(p.shows("2.Cloudflare"));
  EXPECT_FALSE(p.shows("0.system"));  // the pop-up has closed

  // Picking the server already chosen sends nothing.
  p.choose("2.Cloudflare", "2.Cloudflare");
  EXPECT_EQ(describe(p.sent), Sent{"SelectServer(2)"});
  p.choose("2.Cloudflare", "1.Google");
  EXPECT_EQ(describe(p.sent), (Sent{"SelectServer(2)", "SelectServer(1)"}));
}

TEST_F(ClockPanelTest, SyncNowSendsOneCommandPerClick) {
  FakeClockPage& p = *page_;
  p.click("Sync Now");
  p.click("Sync Now");
  EXPECT_EQ(describe(p.sent), (Sent{"SyncNow", "SyncNow"}));
}

TEST_F(ClockPanelTest, SizeControlsWorkInTheDigitalViewAndGoBackTo100PercentOnAChange) {
  FakeClockPage& p = *page_;
  const float sync_now = p.centre_of("Sync Now")->x;
  p.click("\u2212");  // resting in the split view
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  p.choose("Split", "Digital");
  EXPECT_EQ(p.view_mode, ClockViewMode::Digital);
  for (const char* text : {"Size", "\u2212", "100%", "+"}) EXPECT_TRUE(p.shows(text)) << text;
  EXPECT_EQ(p.run_containing("Size")->colour, ImGui::GetColorU32(ImGuiCol_Text));  // working
  EXPECT_EQ(p.centre_of("Sync Now")->x, sync_now);  // the row keeps its layout
  EXPECT_TRUE(p.sent.empty());                      // a view is the page's own business

  // "−" counts before the label is drawn: the frame of the click shows it.
  const ImVec2 minus = *p.centre_of("\u2212");
  p.mouse(minus, true);
  p.draw();
  p.mouse(minus, false);
  p.draw();
  EXPECT_FLOAT_EQ(p.size, 0.9f);
  EXPECT_TRUE(p.shows("90%"));
  p.click("\u2212");
  EXPECT_TRUE(p.shows("80%"));
  p.click("\u2212");
  EXPECT_FLOAT_EQ(p.size, 0.8f);
  EXPECT_TRUE(p.shows("80%"));

  // "+" counts after the label: the frame of the click still shows the old value.
  const ImVec2 plus = *p.centre_of("+");
  p.mouse(plus, true);
  p.draw();
  p.mouse(plus, false);
  p.draw();
  EXPECT_FLOAT_EQ(p.size, 0.9f);
  EXPECT_TRUE(p.shows("80%"));
  p.draw();
  EXPECT_TRUE(p.shows("90%"));
  // "+" stays put while the label grows a digit, so clicks in one place go on,
  // until the readout fills the window's width (1200 points, with a margin):
  // then the label shows the size drawn and "+" rests.
  for (int i = 0; i < 25; ++i) p.click_at(plus);
  p.draw();
  const float reached = p.size;
  EXPECT_LT(reached, 3.0f);
  EXPECT_GT(reached, 1.2f);
  // The number before "%" in the row ("Size − 163% +" reads as one run).
  const auto percent_shown = [&] {
    const TextRun* run = p.run_containing("%");
    if (run == nullptr) return -1;
    std::size_t end = run->text.find('%'), start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(run->text[start - 1]))) --start;
    return std::stoi(run->text.substr(start, end - start));
  };
  const int shown = percent_shown();
  EXPECT_LE(shown, static_cast<int>(reached * 100.0f + 0.5f));
  EXPECT_GT(shown, 100);
  // The readout's line keeps its margin: the milliseconds end inside the window.
  EXPECT_LE(p.run_containing("137")->max.x, 1200.0f - 12.0f);
  // "−" steps down from what is drawn, visibly at once.
  p.click("\u2212");
  p.draw();
  EXPECT_LT(percent_shown(), shown);

  p.choose("Digital", "Analog");
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  EXPECT_LT(p.run_containing("Size")->colour >> IM_COL32_A_SHIFT, 255u);
  p.choose("Analog", "Digital");
  EXPECT_TRUE(p.shows("100%"));
  EXPECT_TRUE(p.sent.empty());
}

// Each SetInterval makes the worker synchronise at once: one edit sends one
// command, when it ends, whatever was typed or dragged on the way.
TEST_F(ClockPanelTest, TypedIntervalIsAppliedOnceWhenTheEditEnds) {
  FakeClockPage& p = *page_;
  const auto press_enter = [&] {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = ImGuiKey_Enter;  // any free slot of KeysDown
    io.KeysDown[ImGuiKey_Enter] = true;
    p.draw();
    io.KeysDown[ImGuiKey_Enter] = false;
    p.draw();
  };
  const auto type_into = [&](std::string_view field, std::string_view text) {
    // A plain click opens the field with its text selected: typing replaces it.
    p.click_at(*p.centre_of(field));
    for (const char c : text) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
      p.draw();
    }
  };
  type_into("600", "900");
  EXPECT_TRUE(p.sent.empty());  // not for "9" (kept at 60), "90", …
  EXPECT_EQ(p.interval_secs, 600u);
  press_enter();
  EXPECT_EQ(describe(p.sent), Sent{"SetInterval(900)"});
  EXPECT_EQ(p.interval_secs, 900u);

  // Leaving the field ends the edit too, and shows the kept value.
  type_into("900", "30");
  p.click_at(*p.centre_of("Interval(s)"));
  p.draw();
  EXPECT_EQ(describe(p.sent), (Sent{"SetInterval(900)", "SetInterval(60)"}));
  EXPECT_TRUE(p.shows("60"));
  EXPECT_FALSE(p.shows("30"));

  type_into("60", "100000");
  press_enter();
  EXPECT_EQ(p.interval_secs, 86'400u);
  EXPECT_EQ(describe(p.sent), (Sent{"SetInterval(900)", "SetInterval(60)", "SetInterval(86400)"}));

  // An edit that ends on the value in force sends nothing.
  type_into("86400", "86400");
  press_enter();
  EXPECT_EQ(p.sent.size(), 3u);
}

// A field that looks like a text box takes no drag: dragging over it changes
// nothing and sends nothing.
TEST_F(ClockPanelTest, DraggingOverTheIntervalChangesNothing) {
  FakeClockPage& p = *page_;
  ImVec2 at = *p.centre_of("600");
  p.mouse(at, true);
  p.draw();
  for (int i = 0; i < 30; ++i) {
    at.x += 4;
    p.mouse(at, true);
    p.draw();
  }
  p.mouse(at, false);
  p.draw();
  p.click_at(*p.centre_of("Interval(s)"));  // leaves the field
  p.draw();
  EXPECT_EQ(p.interval_secs, 600u);
  EXPECT_TRUE(p.shows("600"));
  EXPECT_TRUE(p.sent.empty());
}

// At 800 pixels wide, at scale 1 and 2, with a long label and a long status, and
// down to a narrow window: every control and the whole status line are inside
// the window, in the row's order, the status never cut short.
TEST(ClockPanelWidthTest, ControlsGoOnToTheNextLineRatherThanOffTheWindow) {
  const testing::ScopedTimeZone tz("UTC");
  const std::string long_label = "Primary GPS-disciplined stratum-1 reference at Frankfurt am Main";
  const struct {
    float width, height, scale;
  } windows[] = {{800, 600, 1}, {1600, 1200, 2}, {480, 400, 1}, {1200, 800, 1}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.width) + " px at scale " + std::to_string(w.scale));
    auto h = testing::make_harness({{w.width, w.height}, w.scale, true}, {long_label});
    ASSERT_NE(h, nullptr);
    ImGui::SetCurrentContext(h->context());
    ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), w.scale);
    FakeClockPage p(*h);
    p.frame.gui_scale = w.scale;
    p.servers[1].label = long_label;
    p.selected = 1;
    p.view_mode = ClockViewMode::Digital;
    p.state.last_sync = INSTANT.plus(-5s);
    p.state.rtt_us = 12'000;
    p.state.next_sync = std::chrono::steady_clock::now() + 529s + 500ms;
    p.settle();
    const char* order[] = {
        "NTP Server:", "View:",       "Size",
        "Sync Now",    "Interval(s)", "Last sync 10:08:37 (RTT 12 ms, next 8 min 49 s)"};
    std::optional<ImVec2> previous;
    float bottom = 0.0f;
    for (const char* text : order) {
      const TextRun* run = p.run_containing(text);
      ASSERT_NE(run, nullptr) << text;
      EXPECT_GE(run->min.x, 0.0f) << text;
      EXPECT_LE(run->max.x, w.width) << text;
      const ImVec2 at = *p.centre_of(text);
      if (previous) {  // after the one before: further right on its line, or lower
        EXPECT_TRUE(at.y > previous->y + 1.0f ||
                    (std::abs(at.y - previous->y) <= 1.0f && at.x > previous->x))
            << text;
      }
      previous = at;
      bottom = std::max(bottom, run->max.y);
    }
    // The long label is cut short with "…" in the combo box.
    const TextRun* shown = p.run_containing("Primary GPS");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->text.find("\u2026"), std::string::npos) << shown->text;
    // The clock starts below the last line of controls.
    EXPECT_GT(p.run_containing("137")->min.y, bottom);
  }
}

TEST_F(ClockPanelTest, RepaintCadenceFollowsTheViewAndThePerformanceLevel) {
  FakeClockPage& p = *page_;
  struct Case {
    ClockViewMode mode;
    bool performance_max, menu_visible;
    std::optional<std::chrono::milliseconds> after;
  };
  const Case cases[] = {
      {ClockViewMode::Split, false, true, 50ms},
      {ClockViewMode::Digital, false, true, 33ms},
      {ClockViewMode::Analog, false, true, 33ms},
      {ClockViewMode::Split, false, false, 50ms},
      {ClockViewMode::Analog, false, false, 33ms},
      {ClockViewMode::Split, true, true, std::nullopt},
      {ClockViewMode::Digital, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    p.view_mode = c.mode;
    p.performance_max = c.performance_max;
    p.flags.menu_visible = c.menu_visible;
    p.draw();
    EXPECT_EQ(p.frame.repaint_now, c.performance_max) << static_cast<int>(c.mode);
    if (c.after) {
      EXPECT_EQ(p.frame.repaint_after, *c.after) << static_cast<int>(c.mode);
    } else {
      EXPECT_FALSE(p.frame.repaint_after) << static_cast<int>(c.mode);
    }
  }
}

TEST_F(ClockPanelTest, WithoutTheMenuOnlyTheClockFillsTheWindow) {
  FakeClockPage& p = *page_;
  p.flags.menu_visible = false;
  p.settle();
  for (const char* text : {"NTP Server:", "View:", "Sync Now", "Interval(s)", "Waiting"}) {
    EXPECT_FALSE(p.shows(text)) << text;
  }
  // The readout's strip from the top edge, a quarter of 800 high, the dial's face below.
  const auto strip = harness::shapes_with_colour(p.shapes, col(DARK_DIGITAL_PALETTE.background));
  ASSERT_FALSE(strip.empty());
  EXPECT_EQ(strip.front()->min().x, 0.0f);
  EXPECT_EQ(strip.front()->min().y, 0.0f);
  EXPECT_EQ(strip.front()->max().x, 1200.0f);
  EXPECT_EQ(strip.front()->max().y, 200.0f);
  const auto face = harness::shapes_with_colour(p.shapes, col(LIGHT_DIAL_PALETTE.face));
  const bool face_below = std::any_of(face.begin(), face.end(), [](const harness::Shape* s) {
    return s->min().x == 0.0f && s->min().y == 200.0f && s->max().x == 1200.0f &&
           s->max().y == 800.0f;
  });
  EXPECT_TRUE(face_below);
  EXPECT_TRUE(p.shows("137"));
  EXPECT_TRUE(p.shows("12"));  // the dial's numerals
}

TEST_F(ClockPanelTest, ColoursFollowTheFlags) {
  FakeClockPage& p = *page_;
  p.flags.inverted = true;
  p.draw();
  EXPECT_FALSE(
      harness::shapes_with_colour(p.shapes, col(LIGHT_DIGITAL_PALETTE.background)).empty());
  EXPECT_FALSE(harness::shapes_with_colour(p.shapes, col(DARK_DIAL_PALETTE.face)).empty());
  EXPECT_EQ(p.run_containing("137")->colour, col(LIGHT_DIGITAL_PALETTE.secondary));

  p.flags = {};
  p.view_mode = ClockViewMode::Digital;
  p.draw();
  // No dial face: the readout's background reaches the bottom corners.
  const auto big = [&](ImU32 colour) {
    const auto found = harness::shapes_with_colour(p.shapes, colour);
    return std::any_of(found.begin(), found.end(), [](const harness::Shape* s) {
      return s->max().x - s->min().x >= 1200.0f && s->max().y >= 800.0f;
    });
  };
  EXPECT_FALSE(big(col(LIGHT_DIAL_PALETTE.face)));
  EXPECT_TRUE(big(col(DARK_DIGITAL_PALETTE.background)));
}

TEST_F(ClockPanelTest, DigitalViewUsesTheSizeAndSplitIgnoresIt) {
  FakeClockPage& p = *page_;
  p.flags.menu_visible = false;
  p.size = 1.2f;  // still fits 1200 points (2.0 would shrink to fit)
  p.view_mode = ClockViewMode::Digital;
  p.draw();
  const float digital = p.run_containing("137")->size;
  p.view_mode = ClockViewMode::Split;
  p.draw();
  const float split = p.run_containing("137")->size;
  // 72 points at 1200 wide, times the size in the digital view.
  EXPECT_NEAR(digital, 86.4f, 0.5f);
  EXPECT_NEAR(split, 72.0f, 0.5f);
}

TEST(ClockPanelScaleTest, PointsBecomePixelsAtTheDisplayScale) {
  const testing::ScopedTimeZone tz("UTC");
  // 400 × 300 points at 2 pixels per point, styled as the program styles it.
  auto h = ImGuiHarness::create({{800.0f, 600.0f}, 2.0f, true});
  ASSERT_TRUE(h.ok()) << h.error().chain();
  ImGui::SetCurrentContext(h.value()->context());
  ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), 2.0f);
  FakeClockPage p(*h.value());
  p.frame.gui_scale = 2.0f;
  p.flags.menu_visible = false;
  p.settle();
  // A quarter of 300 points is less than 80 points, and so is the line's 64.8 with
  // its margins: the strip is 160 pixels high.
  const auto strip = harness::shapes_with_colour(p.shapes, col(DARK_DIGITAL_PALETTE.background));
  ASSERT_FALSE(strip.empty());
  EXPECT_EQ(strip.front()->max().y, 160.0f);
}

}  // namespace
}  // namespace kestrave
