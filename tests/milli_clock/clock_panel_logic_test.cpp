#include "milli_clock/clock_panel_logic.h"

#include <gtest/gtest.h>

#include <vector>

#include "clock/palettes.h"
#include "support/utc_instant.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(ReadoutSizeStep, MovesByTenthsRoundedHalfAwayFromZeroWithinBounds) {
  struct Case {
    float size;
    int steps;
    float expected;
  };
  const Case cases[] = {
      {1.0f, -1, 0.9f},  {0.9f, -1, 0.8f}, {0.8f, -1, 0.8f},  // the lower bound holds
      {1.0f, +1, 1.1f},  {2.9f, +1, 3.0f}, {3.0f, +1, 3.0f},  // so does the upper one
      {1.25f, -1, 1.2f},                                      // 11.5 tenths round up to 12
      {1.25f, +1, 1.4f},                                      // 13.5 tenths round up to 14
      {2.95f, +1, 3.0f}, {0.5f, +1, 0.8f}, {5.0f, -1, 3.0f},  // out of range goes back in
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(step_size(c.size, c.steps), c.expected) << c.size << " " << c.steps;
  }
}

TEST(ReadoutSizeStep, RepeatedClicksStopAtTheBoundsAndReadAsWholePercent) {
  float size = 1.0f;
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    size = step_size(size, -1);
    shown.push_back(size_percent_text(size));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"90%", "80%", "80%"}));
  EXPECT_FLOAT_EQ(size, 0.8f);

  size = 1.0f;
  for (int i = 0; i < 20; ++i) size = step_size(size, +1);
  EXPECT_FLOAT_EQ(size, 3.0f);
  EXPECT_EQ(size_percent_text(size), "300%");
  EXPECT_FLOAT_EQ(step_size(size, +1), 3.0f);
  // Twenty tenths added one by one leave no float drift in the label.
  for (int i = 0; i < 13; ++i) size = step_size(size, -1);
  EXPECT_EQ(size_percent_text(size), "170%");
  EXPECT_EQ(size_percent_text(1.0f), "100%");
}

TEST(PanelInterval, KeptBetweenAMinuteAndADay) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 60}, {30, 60}, {60, 60}, {61, 61}, {600, 600}, {86'400, 86'400}, {100'000, 86'400}};
  for (const auto& [in, out] : cases) EXPECT_EQ(clamp_panel_interval(in), out) << in;
}

class StatusLineTest : public ::testing::Test {
 protected:
  const testing::ScopedTimeZone tz_{"UTC"};
  const SteadyClock::time_point now_ = SteadyClock::now();
  // 14:03:27.500 UTC on some day.
  const LocalDateTime synced_ = at(14, 3, 27, ms(500));
};

TEST_F(StatusLineTest, TextAndKindFollowTheWorkersState) {
  using Kind = StatusLine::Kind;
  using std::chrono::nanoseconds;
  struct Case {
    const char* what;
    ClockSyncState state;
    std::string text;
    Kind kind;
  };
  // `rtt` in microseconds.
  const auto ok = [&](std::optional<std::uint64_t> rtt, std::optional<SteadyClock::duration> next) {
    ClockSyncState s;
    s.last_sync = synced_;
    s.rtt_us = rtt;
    if (next) s.next_sync = now_ + *next;
    return s;
  };
  ClockSyncState failed_after_success = ok(12'000, 598s);
  failed_after_success.error = "query failed";
  ClockSyncState authenticated = ok(12'000, 598s + 900ms);
  authenticated.authenticated = true;
  ClockSyncState failed_after_authenticated = authenticated;
  failed_after_authenticated.error = "query failed";
  ClockSyncState failed_before_any;
  failed_before_any.error = "query failed";
  failed_before_any.next_sync = now_ + 2s;
  failed_before_any.failure_reason = "no reply";
  ClockSyncState quick = ok(12'000, 1s + 500ms);
  quick.quick_sync_next = true;
  ClockSyncState kissed = failed_after_success;
  kissed.failure_reason = "Kiss-o'-Death RATE";

  const Case cases[] = {
      {"nothing yet", {}, "Waiting for sync...", Kind::Normal},
      {"planned, not done",
       [&] {
         ClockSyncState s;
         s.next_sync = now_;
         return s;
       }(),
       "Waiting for sync...", Kind::Normal},
      {"failure", failed_before_any, "Error: query failed (no reply)", Kind::Error},
      {"told to slow down", kissed, "Error: query failed (Kiss-o'-Death RATE)", Kind::Error},
      {"failure after success", failed_after_success, "Error: query failed", Kind::Error},
      {"success", ok(12'000, 598s + 900ms), "Last sync 14:03:27 (RTT 12 ms, next 9 min 58 s)",
       Kind::Success},
      {"authenticated", authenticated, "Last NTS sync 14:03:27 (RTT 12 ms, next 9 min 58 s)",
       Kind::Success},
      {"failure after authenticated", failed_after_authenticated, "Error: query failed",
       Kind::Error},
      {"system clock", ok(std::nullopt, 600s - 1ns), "Last sync 14:03:27 (RTT -, next 9 min 59 s)",
       Kind::Success},
      {"due now", ok(0, 0s), "Last sync 14:03:27 (RTT 0.0 ms, next 0 s)", Kind::Success},
      {"overdue", ok(7'000, -3s), "Last sync 14:03:27 (RTT 7.0 ms, next 0 s)", Kind::Success},
      {"under a second", ok(7'000, 999ms), "Last sync 14:03:27 (RTT 7.0 ms, next 0 s)",
       Kind::Success},
      {"nothing planned", ok(12'000, std::nullopt), "Last sync 14:03:27 (RTT 12 ms)",
       Kind::Success},
      {"a day away", ok(12'000, 86'400s), "Last sync 14:03:27 (RTT 12 ms, next 24 h)",
       Kind::Success},
      {"hours away", ok(12'000, 9999s + 999ms), "Last sync 14:03:27 (RTT 12 ms, next 2 h 46 min)",
       Kind::Success},
      {"largest RTT", ok(4'294'967'295'000u, 1s),
       "Last sync 14:03:27 (RTT 4294967295 ms, next 1 s)", Kind::Success},
      // Below 10 ms a tenth, truncated as whole milliseconds are.
      {"short RTT", ok(2'459, 9s), "Last sync 14:03:27 (RTT 2.4 ms, next 9 s)", Kind::Success},
      {"just under 10 ms", ok(9'999, 9s), "Last sync 14:03:27 (RTT 9.9 ms, next 9 s)",
       Kind::Success},
      {"10 ms", ok(10'000, 9s), "Last sync 14:03:27 (RTT 10 ms, next 9 s)", Kind::Success},
      // A quick one after a start says so, not "next 1 s" under an interval of 600.
      {"quick", quick, "Last sync 14:03:27 (RTT 12 ms, quick sync in 1 s)", Kind::Success},
  };
  for (const Case& c : cases) {
    const StatusLine line = status_line(c.state, now_);
    EXPECT_EQ(line.text, c.text) << c.what;
    EXPECT_EQ(line.kind, c.kind) << c.what;
    EXPECT_EQ(line.hover.empty(), c.state.error.has_value() || !c.state.quick_sync_next) << c.what;
  }
}

// The offset line says how far off this computer is at the moment asked about,
// and how fast its clock runs once that is known.
TEST(TrackingLine, OffsetBoundAndRate) {
  ClockSyncState state;
  EXPECT_EQ(tracking_line(state, 100), "") << "nothing before a server's offset";
  state.tracked = TrackedClock{{100, 0.012345, 0.0006}, std::nullopt};
  EXPECT_EQ(tracking_line(state, 100), "This computer is 12.345 ms behind \u00B1 0.600 ms");
  // 20 s later without a drift: nothing keeps this clock in step (or the system
  // cannot say), so it may have run 500 ppm off since; kept in step, 15 ppm.
  EXPECT_EQ(tracking_line(state, 120), "This computer is 12.345 ms behind \u00B1 10.600 ms");
  state.system_clock = SystemClockStatus{.readable = true, .synchronised = true};
  EXPECT_EQ(tracking_line(state, 300), "This computer is 12.345 ms behind \u00B1 3.600 ms");
  state.system_clock = SystemClockStatus{.readable = true};
  EXPECT_EQ(drift_tolerance(state), UNDISCIPLINED_TOLERANCE);
  // With a drift: the servers lose 8.2 µs a second on this clock, which runs fast.
  state.tracked->drift = DriftEstimate{-8.2e-6, 0.5e-6, 8};
  EXPECT_EQ(tracking_line(state, 1100),
            "This computer is 4.145 ms behind \u00B1 1.100 ms \u00B7 its clock runs 8.2 ppm fast "
            "(0.71 s a day)");
  state.tracked = TrackedClock{{0, -0.0001, 0.0004}, DriftEstimate{3e-8, 1e-9, 8}};
  EXPECT_EQ(tracking_line(state, 0),
            "This computer is in step (within \u00B1 0.400 ms) \u00B7 its clock keeps the "
            "server's rate");
}

TEST(SystemClockLineTest, WhatTheSystemSaysAndWhetherTheMeasurementAgrees) {
  const SystemClockStatus linux_synchronised{
      .readable = true, .synchronised = true, .max_error_s = 0.016};
  const SystemClockStatus windows_synchronised{
      .readable = true, .synchronised = true, .source = "time.windows.com"};
  const TrackedOffset near{.offset_s = 0.003, .bound_s = 0.001};
  // 250.3 ms off with a bound of 1 ms: at least 249.3 ms, beyond the 16 ms claimed.
  const TrackedOffset far{.offset_s = -0.2503, .bound_s = 0.001};
  // 17 ms off, but within 1.5 ms of 16: not shown to be beyond the claim.
  const TrackedOffset unsure{.offset_s = 0.017, .bound_s = 0.0015};
  struct Case {
    SystemClockStatus system;
    std::optional<TrackedOffset> measured;
    const char* text;
    bool contradicted;
  };
  const Case cases[] = {
      {linux_synchronised, near, "System time service: synchronised, within 16 ms", false},
      {linux_synchronised, std::nullopt, "System time service: synchronised, within 16 ms", false},
      {linux_synchronised, unsure, "System time service: synchronised, within 16 ms", false},
      {linux_synchronised, far,
       "The system says its clock is within 16 ms, but it is 250.3 ms off.", true},
      {{.readable = true, .synchronised = true, .max_error_s = 0.0015},
       near,
       "The system says its clock is within 1.5 ms, but it is 3.0 ms off.",
       true},
      {windows_synchronised, far,
       "System time service: synchronising this clock from time.windows.com", false},
      {{.readable = true}, near, "System time service: not synchronising this clock", false},
      {{}, near, "System time service: not known here", false},
  };
  for (const Case& c : cases) {
    const SystemClockLine line = system_clock_line(c.system, c.measured);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.contradicted, c.contradicted) << c.text;
  }
}

TEST(ClockPanelLogic, PlusRestsAtTheLargestSizeAndWhileTheWindowHoldsTheReadoutSmaller) {
  const struct {
    float size, drawn;
    bool can_grow;
  } cases[] = {
      {1.0f, 1.0f, true},  {2.9f, 2.9f, true},
      {3.0f, 3.0f, false}, {2.0f, 1.63f, false},  // the window's width holds it at 163 %
      {0.8f, 0.8f, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readout_can_grow(c.size, c.drawn), c.can_grow) << c.size << " drawn " << c.drawn;
  }
}

TEST(ClockPalettes, LightExactlyWhenOneOfBaseWhiteAndInvertedHolds) {
  struct Case {
    bool digital_white, analog_white, inverted;
    bool light_digital, light_dial;
  };
  const Case cases[] = {
      {false, true, false, false, true},  // the flags at start
      {false, true, true, true, false},   // inverted
      {true, false, false, true, false}, {true, false, true, false, true},
      {true, true, false, true, true},   {false, false, false, false, false},
  };
  for (const Case& c : cases) {
    DisplayFlags f;
    f.digital_white = c.digital_white;
    f.analog_white = c.analog_white;
    f.inverted = c.inverted;
    EXPECT_EQ(&digital_palette(f), c.light_digital ? &LIGHT_DIGITAL_PALETTE : &DARK_DIGITAL_PALETTE)
        << c.digital_white << c.inverted;
    EXPECT_EQ(&dial_palette(f), c.light_dial ? &LIGHT_DIAL_PALETTE : &DARK_DIAL_PALETTE)
        << c.analog_white << c.inverted;
  }
  // The colours the page hands on, as a person sees them.
  EXPECT_EQ(DARK_DIGITAL_PALETTE.background, (Rgba8{14, 17, 23, 255}));
  EXPECT_EQ(LIGHT_DIAL_PALETTE.face, (Rgba8{255, 255, 255, 255}));
}

void expect_rect(const Rect& r, ImVec2 min, ImVec2 max, const char* what) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3) << what;
  EXPECT_NEAR(r.min.y, min.y, 1e-3) << what;
  EXPECT_NEAR(r.max.x, max.x, 1e-3) << what;
  EXPECT_NEAR(r.max.y, max.y, 1e-3) << what;
}

TEST(ClockAreaLayout, SplitPutsAStripOnTopAndTheDialBelow) {
  // 1200 × 800 below a 30-pixel panel, one pixel per point.
  const Rect area{{0, 30}, {1200, 830}};
  const ClockAreaLayout l = clock_area_layout(ClockViewMode::Split, area, 1.0f, 2.5f);
  ASSERT_TRUE(l.readout && l.dial_area);
  expect_rect(*l.readout, {0, 30}, {1200, 230}, "strip: a quarter of 800");
  EXPECT_FLOAT_EQ(l.readout_size, 1.0f);  // whatever the panel's size
  expect_rect(*l.dial_area, {0, 230}, {1200, 830}, "dial area");
  // 0.85 × 600 = 510, centred on (600, 530).
  expect_rect(l.dial_square, {345, 275}, {855, 785}, "dial square");
}

TEST(ClockAreaLayout, SplitStripIsAtLeastEightyPointsAndHoldsTheLine) {
  struct Case {
    float width, height, scale, strip;
  };
  const Case cases[] = {
      {500, 400, 1.0f, 100},  // a quarter wins over 80 points and the line's 93
      {300, 200, 1.0f, 80},   // 0.25 × 200 = 50 < 80 points (the line needs 60.6)
      {500, 200, 1.0f, 93},   // the line's 81 points and 6 above and below it
      {500, 160, 1.0f, 80},   // the line's 93 held to half the area: 80 points win
      {500, 400, 2.0f, 160},  // 80 points are 160 pixels at scale 2
      {500, 800, 2.0f, 200},  // a quarter wins
      {500, 600, 1.5f, 150},  // a quarter wins over 120 pixels
      {500, 60, 1.0f, 60},    // never more than the area: the dial gets nothing
      // As large as a 1920 × 1200 screen at scale 2: the line's 152 points, not a
      // quarter, decide.
      {1920, 1080, 2.0f, 328},
      {1920, 500, 2.0f, 250},  // half the area; the line shrinks to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " @" << c.scale);
    const Rect area{{10, 20}, {10 + c.width, 20 + c.height}};
    const ClockAreaLayout l = clock_area_layout(ClockViewMode::Split, area, c.scale, 1.0f);
    ASSERT_TRUE(l.readout && l.dial_area);
    EXPECT_NEAR(l.readout->height(), c.strip, 1e-3);
    EXPECT_NEAR(l.dial_area->min.y, 20 + c.strip, 1e-3);
    EXPECT_NEAR(l.dial_area->max.y, 20 + c.height, 1e-3);
    EXPECT_GE(l.dial_square.height(), 0.0f);
  }
}

TEST(ClockAreaLayout, SingleViewsTakeTheWholeArea) {
  const Rect area{{0, 30}, {1200, 830}};
  const ClockAreaLayout digital = clock_area_layout(ClockViewMode::Digital, area, 1.0f, 2.0f);
  ASSERT_TRUE(digital.readout);
  EXPECT_FALSE(digital.dial_area);
  expect_rect(*digital.readout, area.min, area.max, "readout");
  EXPECT_FLOAT_EQ(digital.readout_size, 2.0f);

  const ClockAreaLayout analog = clock_area_layout(ClockViewMode::Analog, area, 2.0f, 2.0f);
  EXPECT_FALSE(analog.readout);
  ASSERT_TRUE(analog.dial_area);
  expect_rect(*analog.dial_area, area.min, area.max, "dial area");
  // 0.85 × 800 = 680, centred on (600, 430).
  expect_rect(analog.dial_square, {260, 90}, {940, 770}, "dial square");

  const Rect tall{{0, 0}, {300, 900}};
  const ClockAreaLayout narrow = clock_area_layout(ClockViewMode::Analog, tall, 1.0f, 1.0f);
  expect_rect(narrow.dial_square, {22.5f, 322.5f}, {277.5f, 577.5f}, "narrow dial square");
}

TEST(ClockViewModeText, ComboTextsInOrder) {
  std::vector<std::string_view> texts;
  for (ClockViewMode m : CLOCK_VIEW_MODES) texts.push_back(view_mode_text(m));
  EXPECT_EQ(texts, (std::vector<std::string_view>{"Split", "Digital", "Analog"}));
}

}  // namespace
}  // namespace kestrave
