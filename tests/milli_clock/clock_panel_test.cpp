// The clock page as a person sees and uses it, drawn in headless frames with a
// simulated mouse and keyboard.

#include "milli_clock/clock_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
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
  const char* order[] = {"NTP Server:", "0.system",    "View:", "Split",
                         "Sync Now",    "Interval(s)", "600",   "Waiting for sync..."};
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
  EXPECT_FALSE(p.shows("Size"));  // only in the digital view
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
  p.state.rtt_ms = 12;
  p.state.next_sync = std::chrono::steady_clock::now() + 598s + 900ms;
  p.draw();
  const TextRun* ok = p.run_containing("OK 10:08:37 (RTT 12 ms  next 598 sec)");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->colour, STATUS_SUCCESS_COLOUR);
  EXPECT_EQ(ok->colour, IM_COL32(107, 255, 147, 255));

  p.state.error = "query failed";  // a failure after the success
  p.draw();
  EXPECT_FALSE(p.shows("OK 10:08:37"));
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

TEST_F(ClockPanelTest, SizeControlsOnlyInTheDigitalViewAndBackTo100PercentOnAChange) {
  FakeClockPage& p = *page_;
  p.choose("Split", "Digital");
  EXPECT_EQ(p.view_mode, ClockViewMode::Digital);
  for (const char* text : {"Size", "\u2212", "100%", "+"}) EXPECT_TRUE(p.shows(text)) << text;
  EXPECT_TRUE(p.sent.empty());  // a view is the page's own business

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
  // "+" stays put while the label grows a digit, so clicks in one place go on.
  for (int i = 0; i < 25; ++i) p.click_at(plus);
  p.draw();
  EXPECT_FLOAT_EQ(p.size, 3.0f);
  EXPECT_TRUE(p.shows("300%"));

  p.choose("Digital", "Analog");
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  EXPECT_FALSE(p.shows("Size"));
  p.choose("Analog", "Digital");
  EXPECT_TRUE(p.shows("100%"));
  EXPECT_TRUE(p.sent.empty());
}

TEST_F(ClockPanelTest, TypedIntervalIsKeptAtAMinuteAndSentOnlyWhenItChanges) {
  FakeClockPage& p = *page_;
  const ImVec2 field = *p.centre_of("600");
  // Ctrl+click turns the field into a text box with its text selected.
  ImGui::GetIO().KeyCtrl = true;
  p.click_at(field);
  ImGui::GetIO().KeyCtrl = false;
  for (const char c : std::string("30")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    p.draw();
  }
  EXPECT_EQ(p.interval_secs, 60u);
  // "3" already made it 60; "30" left it there.
  EXPECT_EQ(describe(p.sent), Sent{"SetInterval(60)"});
  // Leaving the field shows the kept value.
  p.click_at(*p.centre_of("Interval(s)"));
  p.draw();
  EXPECT_TRUE(p.shows("60"));
  EXPECT_FALSE(p.shows("30"));

  ImGui::GetIO().KeyCtrl = true;
  p.click_at(*p.centre_of("60"));
  ImGui::GetIO().KeyCtrl = false;
  for (const char c : std::string("100000")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    p.draw();
  }
  EXPECT_EQ(p.interval_secs, 86'400u);
  EXPECT_EQ(describe(p.sent), (Sent{"SetInterval(60)", "SetInterval(100)", "SetInterval(1000)",
                                    "SetInterval(10000)", "SetInterval(86400)"}));
}

TEST_F(ClockPanelTest, DraggedIntervalStopsAtAMinute) {
  FakeClockPage& p = *page_;
  p.interval_secs = 80;
  p.draw();
  ImVec2 at = *p.centre_of("80");
  p.mouse(at, true);
  p.draw();
  // A quarter of a second per point: 20 points to the left reach 60, the rest
  // of the way changes nothing.
  for (int i = 0; i < 30; ++i) {
    at.x -= 4;
    p.mouse(at, true);
    p.draw();
  }
  EXPECT_EQ(p.interval_secs, 60u);
  EXPECT_EQ(describe(p.sent),
            (Sent{"SetInterval(79)", "SetInterval(78)", "SetInterval(77)", "SetInterval(76)",
                  "SetInterval(75)", "SetInterval(74)", "SetInterval(73)", "SetInterval(72)",
                  "SetInterval(71)", "SetInterval(70)", "SetInterval(69)", "SetInterval(68)",
                  "SetInterval(67)", "SetInterval(66)", "SetInterval(65)", "SetInterval(64)",
                  "SetInterval(63)", "SetInterval(62)", "SetInterval(61)", "SetInterval(60)"}));
  p.mouse(at, false);
  p.draw();
  EXPECT_EQ(p.sent.size(), 20u);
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
  // 1200 × 300 points at 2 pixels per point, styled as the program styles it.
  auto h = ImGuiHarness::create({{2400.0f, 600.0f}, 2.0f, true});
  ASSERT_TRUE(h.ok()) << h.error().chain();
  ImGui::SetCurrentContext(h.value()->context());
  ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), 2.0f);
  FakeClockPage p(*h.value());
  p.frame.gui_scale = 2.0f;
  p.flags.menu_visible = false;
  p.settle();
  // A quarter of 300 points is less than 80 points: the strip is 160 pixels high.
  const auto strip = harness::shapes_with_colour(p.shapes, col(DARK_DIGITAL_PALETTE.background));
  ASSERT_FALSE(strip.empty());
  EXPECT_EQ(strip.front()->max().y, 160.0f);

  // The interval moves a quarter of a second per point: 40 pixels are 5 seconds.
  p.flags.menu_visible = true;
  p.settle();
  ImVec2 at = *p.centre_of("600");
  p.mouse(at, true);
  p.draw();
  for (int i = 0; i < 10; ++i) {
    at.x += 4;
    p.mouse(at, true);
    p.draw();
  }
  p.mouse(at, false);
  p.draw();
  EXPECT_EQ(p.interval_secs, 605u);
}

}  // namespace
}  // namespace kestrave
