#include "invert/invert_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/time_zone.h"
#include "ui/display_flags.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr std::int64_t NS = 1'000'000'000;
// 2026-12-16 10:00:00 UTC
constexpr std::int64_t k10h = 1'797'415'200;

class InvertScheduleTest : public ::testing::Test {
 protected:
  static void use_zone(const char* tz) { testing::ScopedTimeZone::use(tz); }
  // The local time at 10:mm:ss + ns, UTC.
  static LocalDateTime at(int mm, int ss, std::int64_t ns = 0) {
    return LocalDateTime::from_unix_ns((k10h + mm * 60 + ss) * NS + ns);
  }
  const MonoClock::time_point mono0{std::chrono::hours(1000)};

 private:
  testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(InvertScheduleTest, BoundaryIsTheNextLocalTenMinuteMark) {
  struct Case {
    LocalDateTime local;
    nanoseconds delta;
  };
  const Case cases[] = {
      {at(23, 45, 500'000'000), 374'500ms},
      {at(20, 30), 570s},
      {at(20, 0, 400'000), 0ns},  // first millisecond of the mark: now
      {at(20, 0, 1'000'000), 600s - 1ms},
      {at(29, 59, 900'000'000), 100ms},
      {at(50, 0, 2'000'000), 600s - 2ms},  // into the next hour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local.format_hms());
    EXPECT_EQ(next_invert_boundary(c.local, mono0) - mono0, c.delta);
  }
}

TEST_F(InvertScheduleTest, BoundaryFollowsLocalMinutesAndDaylightSavingChanges) {
  // Kathmandu is 5:45 ahead: local 10:23 is 04:38 UTC, the mark is local 10:30.
  use_zone("Asia/Kathmandu");
  const auto ktm = LocalDateTime::from_unix_ns((k10h - 5 * 3600 - 45 * 60 + 23 * 60) * NS);
  ASSERT_EQ(ktm.format_hms(), "10:23:00");
  EXPECT_EQ(next_invert_boundary(ktm, mono0) - mono0, 7min);

  // Berlin springs forward at 02:00 CET: from 01:55 the next mark is 03:00 CEST, 5 min on.
  use_zone("Europe/Berlin");
  const auto gap = LocalDateTime::from_unix_ns(1'774'745'700 * NS);
  ASSERT_EQ(gap.format_hms(), "01:55:00");
  EXPECT_EQ(next_invert_boundary(gap, mono0) - mono0, 5min);
  // Falling back at 03:00 CEST: from 02:55 CEST the next mark is 02:00 CET, 5 min on.
  const auto overlap = LocalDateTime::from_unix_ns(1'792'889'700 * NS);
  ASSERT_EQ(overlap.format_hms(), "02:55:00");
  EXPECT_EQ(next_invert_boundary(overlap, mono0) - mono0, 5min);
}

TEST_F(InvertScheduleTest, VeilAlphaRisesHoldsAndFalls) {
  const struct {
    int ms;
    int alpha;
  } table[] = {{0, 0},     {75, 8},    {150, 60},  {200, 102}, {299, 120}, {300, 120},
               {500, 120}, {550, 118}, {600, 102}, {700, 18},  {799, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.ms);
    const auto a = invert_veil_alpha(std::chrono::milliseconds(row.ms) + 400us, 800ms);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, row.alpha);
  }
  EXPECT_FALSE(invert_veil_alpha(800ms, 800ms).has_value());
  EXPECT_FALSE(invert_veil_alpha(5s, 800ms).has_value());
}

// Drives the schedule frame by frame like the application does, flipping the flag.
struct Driver {
  InvertSchedule schedule;
  DisplayFlags flags;
  MonoClock::time_point mono;
  LocalDateTime local;
  int flips = 0;

  InvertSchedule::Outcome frame_after(nanoseconds d) {
    mono += d;
    local = local.plus(d);
    const auto out = schedule.advance(mono, local);
    if (out.flip) {
      flags.inverted = !flags.inverted;
      ++flips;
    }
    return out;
  }
  // Runs frames at the cadence the schedule asks for until `until` has passed.
  void run_for(nanoseconds until) {
    const auto end = mono + until;
    auto out = frame_after(0ns);
    while (mono < end) out = frame_after(out.repaint.value_or(500ms));
  }
};

TEST_F(InvertScheduleTest, SwitchedOnMidIntervalFlipsAtTheMarkBehindAFade) {
  Driver d{.schedule = {}, .flags = {}, .mono = mono0, .local = at(23, 45)};
  d.schedule.switch_on(d.mono, d.local);
  // Waiting: never asks for more than 500 ms between frames.
  EXPECT_EQ(d.frame_after(0ns).repaint, 500ms);
  d.run_for(374s);
  EXPECT_FALSE(d.flags.inverted);
  EXPECT_FALSE(d.schedule.transition_start.has_value());
  d.run_for(1s);  // 10:30:00 passes
  ASSERT_TRUE(d.schedule.transition_start.has_value());
  EXPECT_LE(*d.schedule.transition_start - (mono0 + 375s), 500ms);
  EXPECT_EQ(d.frame_after(16ms).repaint, 16ms);  // fading: 60 fps
  d.run_for(1s);
  EXPECT_TRUE(d.flags.inverted);
  EXPECT_EQ(d.flips, 1);
  ASSERT_TRUE(d.schedule.next_check.has_value());
  EXPECT_EQ(d.local.plus(*d.schedule.next_check - d.mono).format_hms(), "10:40:00");
}

TEST_F(InvertScheduleTest, SwitchedOnInTheFirstMillisecondFadesAtOnce) {
  Driver d{.schedule = {}, .flags = {}, .mono = mono0, .local = at(20, 0, 300'000)};
  d.schedule.switch_on(d.mono, d.local);
  EXPECT_EQ(d.frame_after(0ns).repaint, 0ns);
  EXPECT_TRUE(d.schedule.transition_start.has_value());
}

TEST_F(InvertScheduleTest, AStallFlipsOnceAndEndsTheFadeInOneFrame) {
  Driver d{.schedule = {}, .flags = {}, .mono = mono0, .local = at(20, 0)};
  d.schedule.switch_on(d.mono, d.local);
  d.frame_after(0ns);  // the fade starts
  const auto out = d.frame_after(2s);
  EXPECT_TRUE(out.flip);
  EXPECT_EQ(out.repaint, 0ns);
  EXPECT_FALSE(d.schedule.transition_start.has_value());
  d.run_for(1s);
  EXPECT_EQ(d.flips, 1);
}

// While the window is minimized no frame runs the schedule. When frames resume,
// what it does follows the wall clock then: nothing when no ten-minute mark
// passed meanwhile; one fade at once (not one per missed mark) when any did,
// and then the next mark after the time of the resumption.
TEST_F(InvertScheduleTest, FramesResumingAfterARestFollowTheWallClock) {
  struct Case {
    nanoseconds rest;
    bool fade_at_once;
    int flips;
    const char* next_mark;
  } cases[] = {
      {5min, false, 0, "10:30:00"},       // 10:28:45: the mark is still ahead
      {6min + 15s, true, 1, "10:40:00"},  // 10:30:00 exactly
      {35min, true, 1, "11:00:00"},       // three marks went by
      {2h, true, 1, "12:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_mark);
    Driver d{.schedule = {}, .flags = {}, .mono = mono0, .local = at(23, 45)};
    d.schedule.switch_on(d.mono, d.local);
    d.frame_after(0ns);
    const auto out = d.frame_after(c.rest);  // the first frame after the rest
    EXPECT_EQ(out.repaint == 0ns, c.fade_at_once);
    EXPECT_EQ(d.schedule.transition_start.has_value(), c.fade_at_once);
    d.run_for(2s);
    EXPECT_EQ(d.flips, c.flips);
    ASSERT_TRUE(d.schedule.next_check.has_value());
    EXPECT_EQ(d.local.plus(*d.schedule.next_check - d.mono).format_hms(), c.next_mark);
  }
}

TEST_F(InvertScheduleTest, SwitchingOffEndsTheFadeAndKeepsTheColours) {
  Driver d{.schedule = {}, .flags = {}, .mono = mono0, .local = at(20, 0)};
  d.schedule.switch_on(d.mono, d.local);
  d.frame_after(0ns);
  d.frame_after(450ms);
  ASSERT_TRUE(d.flags.inverted);
  d.schedule.switch_off();
  EXPECT_FALSE(d.schedule.transition_start.has_value());
  EXPECT_FALSE(d.schedule.next_check.has_value());
  const auto out = d.frame_after(10min);
  EXPECT_FALSE(out.flip);
  EXPECT_FALSE(out.repaint.has_value());  // off: asks for nothing
  EXPECT_TRUE(d.flags.inverted);
}

TEST(DisplayFlagsTest, LightColoursWhenExactlyOneOfWhiteAndInverted) {
  EXPECT_FALSE(uses_light_colours(false, false));
  EXPECT_TRUE(uses_light_colours(true, false));
  EXPECT_TRUE(uses_light_colours(false, true));
  EXPECT_FALSE(uses_light_colours(true, true));
}

}  // namespace
}  // namespace kestrave
