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
#include "fake_query.h"
#include "milli_clock/clock_panel_logic.h"
#include "milli_clock/milli_clock.h"
#include "support/draw_reader.h"
#include "support/fake_frame.h"
#include "support/imgui_harness.h"
#include "support/time_zone.h"
#include "ui/panels.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using harness::ImGuiHarness;
using harness::TextRun;

// 10:08:42.137 UTC on some day.
const LocalDateTime kInstant = LocalDateTime::from_unix_ns(
    (1'699'920'000LL + 10 * 3600 + 8 * 60 + 42) * 1'000'000'000LL + 137'000'000LL);

ImU32 col(Rgba8 c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}

// Draws the page in a headless ImGui context and drives it with the mouse.
class PageDriver {
 public:
  explicit PageDriver(ImGuiHarness& h) : h_(h) {}
  virtual ~PageDriver() = default;

  // One frame of the page; keeps its text and shapes.
  const ImDrawData& draw() {
    frame.repaint_now = false;
    frame.repaint_after.reset();
    const ImDrawData& data = h_.frame([&] {
      ui::PanelLayout layout;
      show(layout);
    });
    runs = harness::read_text(data, h_.atlas());
    shapes = harness::read_shapes(data);
    return data;
  }
  // A few frames: auto-sized panels and popups settle after their first.
  void settle() {
    for (int i = 0; i < 3; ++i) draw();
  }

  const TextRun* run_containing(std::string_view text) const {
    for (const TextRun& r : runs) {
      if (r.text.find(text) != std::string::npos) return &r;
    }
    return nullptr;
  }
  bool shows(std::string_view text) const { return run_containing(text) != nullptr; }
  // Where `text` is drawn, even inside a longer run.
  std::optional<ImVec2> centre_of(std::string_view text) const {
    const TextRun* r = run_containing(text);
    if (r == nullptr) return std::nullopt;
    const std::size_t at = r->text.find(text);
    const auto width = [&](std::string_view s) {
      return r->font->CalcTextSizeA(r->size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };
    const float x = r->min.x + width(std::string_view(r->text).substr(0, at)) + width(text) / 2;
    return ImVec2(x, (r->min.y + r->max.y) / 2);
  }

  void mouse(ImVec2 pos, bool down) {
    ImGui::SetCurrentContext(h_.context());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = down;
  }
  void click_at(ImVec2 pos) {
    mouse(pos, false);
    draw();
    mouse(pos, true);
    draw();
    mouse(pos, false);
    draw();
  }
  // Clicks the text `text`, then lets the page draw a frame after it.
  void click(std::string_view text) {
    draw();
    const std::optional<ImVec2> at = centre_of(text);
    ASSERT_TRUE(at) << "no \"" << text << "\" on the page";
    click_at(*at);
    draw();
  }
  // Opens the combo box showing `current` and picks `choice` in its pop-up.
  void choose(std::string_view current, std::string_view choice) {
    click(current);
    // The pop-up lists every choice below the box.
    click(choice);
  }

  testing::FakeFrame frame;
  DisplayFlags flags;
  std::vector<TextRun> runs;
  std::vector<harness::Shape> shapes;

 protected:
  virtual void show(ui::PanelLayout& layout) = 0;
  ImGuiHarness& h_;
};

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

 protected:
  void show(ui::PanelLayout& layout) override {
    ClockPanelModel model{selected,
                          interval_secs,
                          size,
                          view_mode,
                          performance_max,
                          servers,
                          [this] { return state; },
                          [] { return kInstant; },
                          [this](ClockCommand c) { sent.push_back(std::move(c)); }};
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
    auto h = ImGuiHarness::create();
    ASSERT_TRUE(h.ok()) << h.error().chain();
    harness_ = std::move(h).value();
    page_ = std::make_unique<FakeClockPage>(*harness_);
    page_->settle();
  }

  const testing::ScopedTimeZone tz_{"UTC"};
  std::unique_ptr<ImGuiHarness> harness_;
  std::unique_ptr<FakeClockPage> page_;
};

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
  EXPECT_EQ(millis->colour, col(kDarkDigitalPalette.secondary));
  EXPECT_GT(millis->min.y, previous->y);
  EXPECT_TRUE(p.shows("10"));
  EXPECT_TRUE(p.shows("08"));
  EXPECT_TRUE(p.shows("42"));
}

TEST_F(ClockPanelTest, StatusLineInItsColours) {
  FakeClockPage& p = *page_;
  p.state.last_sync = kInstant.plus(-5s);  // 10:08:37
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
  const auto strip = harness::shapes_with_colour(p.shapes, col(kDarkDigitalPalette.background));
  ASSERT_FALSE(strip.empty());
  EXPECT_EQ(strip.front()->min().x, 0.0f);
  EXPECT_EQ(strip.front()->min().y, 0.0f);
  EXPECT_EQ(strip.front()->max().x, 1200.0f);
  EXPECT_EQ(strip.front()->max().y, 200.0f);
  const auto face = harness::shapes_with_colour(p.shapes, col(kLightDialPalette.face));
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
  EXPECT_FALSE(harness::shapes_with_colour(p.shapes, col(kLightDigitalPalette.background)).empty());
  EXPECT_FALSE(harness::shapes_with_colour(p.shapes, col(kDarkDialPalette.face)).empty());
  EXPECT_EQ(p.run_containing("137")->colour, col(kLightDigitalPalette.secondary));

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
  EXPECT_FALSE(big(col(kLightDialPalette.face)));
  EXPECT_TRUE(big(col(kDarkDigitalPalette.background)));
}

TEST_F(ClockPanelTest, DigitalViewUsesTheSizeAndSplitIgnoresIt) {
  FakeClockPage& p = *page_;
  p.flags.menu_visible = false;
  p.size = 2.0f;
  p.view_mode = ClockViewMode::Digital;
  p.draw();
  const float digital = p.run_containing("137")->size;
  p.view_mode = ClockViewMode::Split;
  p.draw();
  const float split = p.run_containing("137")->size;
  // 72 points at 1200 wide, times the size in the digital view.
  EXPECT_NEAR(digital, 144.0f, 0.5f);
  EXPECT_NEAR(split, 72.0f, 0.5f);
}

// The page over a real clock whose worker asks a fake server.
class LiveClockPage : public PageDriver {
 public:
  LiveClockPage(ImGuiHarness& h, MilliClock& clock) : PageDriver(h), clock_(clock) {}

 protected:
  void show(ui::PanelLayout& layout) override { clock_.show(frame, layout, flags, h_.fonts()); }

 private:
  MilliClock& clock_;
};

TEST(MilliClockShow, ControlsReachTheWorkerAndItsStateReachesTheStatusLine) {
  auto h = ImGuiHarness::create();
  ASSERT_TRUE(h.ok()) << h.error().chain();
  testing::FakeQuery fake;  // answers 5 ms ahead, 20 ms round trip
  MilliClockOptions options;
  options.load_servers = [](bool) {
    return Result<std::vector<ServerEntry>>(
        std::vector<ServerEntry>{{"1.A", "a.test"}, {"2.B", "b.test"}});
  };
  options.query = fake.fn();
  options.timing.quick_spacing = 1h;  // only the syncs that are asked for
  MilliClock clock(nullptr, options);
  LiveClockPage page(*h.value(), clock);
  page.settle();
  ASSERT_TRUE(fake.wait_returned(1));

  page.choose("1.A", "2.B");
  EXPECT_EQ(clock.selected, 1u);
  ASSERT_TRUE(fake.wait_returned(2));
  EXPECT_EQ(fake.calls()[1].host, "b.test");

  // The status shows the success once the worker has published it.
  const TextRun* ok = nullptr;
  for (int i = 0; i < 2000 && ok == nullptr; ++i) {
    page.draw();
    ok = page.run_containing("(RTT 20 ms  next 3");
    if (ok == nullptr) std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->colour, STATUS_SUCCESS_COLOUR);
  EXPECT_EQ(ok->text.rfind("OK ", 0), 0u);
  EXPECT_EQ(clock.offset_ns(), 5'000'000);

  page.click("Sync Now");
  EXPECT_TRUE(fake.wait_returned(3));
}

}  // namespace
}  // namespace kestrave
