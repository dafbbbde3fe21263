#include "ui/repaint_schedule.h"

#include <gtest/gtest.h>

namespace kestrave::ui {
namespace {

using namespace std::chrono_literals;
using Clock = RepaintSchedule::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1000s;

TEST(RepaintSchedule, IdleWaitsForEventsOnly) {
  RepaintSchedule s;
  EXPECT_FALSE(s.due(t0));
  EXPECT_EQ(s.wait_time(t0), std::nullopt);
}

TEST(RepaintSchedule, WaitsUntilTheEarliestRequest) {
  RepaintSchedule s;
  s.request_after(50ms, t0);
  s.request_after(500ms, t0);
  s.request_after(200ms, t0 + 10ms);
  EXPECT_EQ(s.wait_time(t0), 50ms);
  EXPECT_FALSE(s.due(t0 + 49ms));
  EXPECT_EQ(s.wait_time(t0 + 20ms), 30ms);
  EXPECT_TRUE(s.due(t0 + 50ms));
  EXPECT_EQ(s.wait_time(t0 + 60ms), Clock::duration::zero());
}

TEST(RepaintSchedule, NowBeatsAnyDelayAndNegativeDelaysMeanNow) {
  RepaintSchedule s;
  s.request_after(100ms, t0);
  s.request_now(t0);
  EXPECT_TRUE(s.due(t0));
  RepaintSchedule n;
  n.request_after(-5ms, t0);
  EXPECT_TRUE(n.due(t0));
}

TEST(RepaintSchedule, AFrameConsumesDueRequestsOnly) {
  RepaintSchedule s;
  s.request_after(50ms, t0);
  s.start_frame(t0 + 50ms);
  EXPECT_EQ(s.wait_time(t0 + 50ms), std::nullopt) << "a satisfied request must not repeat";

  // An early frame (a mouse move) must not cancel a pending request.
  s.request_after(500ms, t0);
  s.start_frame(t0 + 100ms);
  EXPECT_EQ(s.wait_time(t0 + 100ms), 400ms);
}

TEST(RepaintSchedule, AnEventGivesTwoFramesThenSleeps) {
  RepaintSchedule s;
  s.request_after(1s, t0);
  s.note_event();
  EXPECT_TRUE(s.due(t0));
  s.start_frame(t0);
  EXPECT_TRUE(s.due(t0)) << "the frame after the input shows its effect";
  s.start_frame(t0 + 1ms);
  EXPECT_FALSE(s.due(t0 + 2ms));
  EXPECT_EQ(s.wait_time(t0 + 2ms), 998ms);
}

// The clock page's cadence: one frame per 50 ms request, no frame in between.
TEST(RepaintSchedule, SteadyCadenceDrawsOneFramePerRequest) {
  RepaintSchedule s;
  Clock::time_point now = t0;
  int frames = 0;
  s.request_now(now);
  while (now < t0 + 1s) {
    auto wait = s.wait_time(now);
    ASSERT_TRUE(wait.has_value());
    now += *wait;
    s.start_frame(now);
    ++frames;
    s.request_after(50ms, now);
  }
  EXPECT_EQ(frames, 21);  // at 0, 50, ..., 1000 ms
}

// Without a buffer swap to wait for, "as soon as possible" and a stream of events
// still get frames no closer than the display's refresh period; later requests
// are not moved.
TEST(RepaintSchedule, FramesKeepTheLeastInterval) {
  struct Case {
    const char* what;
    bool event;
    Clock::duration asked_after;  // after the last frame's start
    Clock::duration frame_after;
  };
  const Case cases[] = {
      {"now", false, 0ms, 16ms},
      {"an event", true, 0ms, 16ms},
      {"within the interval", false, 10ms, 16ms},
      {"beyond it", false, 33ms, 33ms},
  };
  for (const Case& c : cases) {
    RepaintSchedule s;
    s.set_least_interval(16ms);
    s.start_frame(t0);
    if (c.event) {
      s.note_event();
    } else {
      s.request_after(c.asked_after, t0);
    }
    EXPECT_FALSE(s.due(t0 + c.frame_after - 1ms)) << c.what;
    EXPECT_EQ(s.wait_time(t0), c.frame_after) << c.what;
    EXPECT_TRUE(s.due(t0 + c.frame_after)) << c.what;
  }
  // The first frame waits for nothing.
  RepaintSchedule first;
  first.set_least_interval(16ms);
  first.request_now(t0);
  EXPECT_TRUE(first.due(t0));
}

}  // namespace
}  // namespace kestrave::ui
