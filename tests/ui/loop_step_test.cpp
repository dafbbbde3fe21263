#include "ui/loop_step.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrave::ui {
namespace {

using namespace std::chrono_literals;
using Clock = RepaintSchedule::Clock;
using Action = LoopStep::Action;

const Clock::time_point t0 = Clock::time_point{} + 1000s;

TEST(LoopStep, DrawsWhenVisibleAndRestsWhenMinimized) {
  struct Case {
    const char* what;
    std::function<void(RepaintSchedule&)> requests;
    bool minimized;
    Clock::time_point last_rest;
    Clock::time_point now;
    LoopStep expected;
  } cases[] = {
      {"visible, nothing asked: wait for events",
       [](RepaintSchedule&) {},
       false,
       t0,
       t0,
       {Action::Wait, std::nullopt}},
      {"visible, the clock's 50 ms cadence",
       [](RepaintSchedule& s) { s.request_after(50ms, t0); },
       false,
       t0,
       t0 + 20ms,
       {Action::Wait, 30ms}},
      {"visible, due",
       [](RepaintSchedule& s) { s.request_after(50ms, t0); },
       false,
       t0,
       t0 + 50ms,
       {Action::Draw, std::nullopt}},
      {"visible, an event",
       [](RepaintSchedule& s) { s.note_event(); },
       false,
       t0,
       t0,
       {Action::Draw, std::nullopt}},
      {"visible, long after the last rest: no rest",
       [](RepaintSchedule&) {},
       false,
       t0 - 1h,
       t0,
       {Action::Wait, std::nullopt}},
      {"minimized, a frame overdue: none drawn, wait for the next rest",
       [](RepaintSchedule& s) { s.request_after(50ms, t0 - 1s); },
       true,
       t0 - 300ms,
       t0,
       {Action::Wait, 700ms}},
      {"minimized, an event: still none drawn",
       [](RepaintSchedule& s) { s.note_event(); },
       true,
       t0,
       t0,
       {Action::Wait, 1s}},
      {"minimized, nothing asked: still wakes to rest",
       [](RepaintSchedule&) {},
       true,
       t0 - 999ms,
       t0,
       {Action::Wait, 1ms}},
      {"minimized, a second after the last rest",
       [](RepaintSchedule&) {},
       true,
       t0 - 1s,
       t0,
       {Action::Rest, std::nullopt}},
      {"minimized, long after the last rest",
       [](RepaintSchedule& s) { s.request_now(t0); },
       true,
       t0 - 1h,
       t0,
       {Action::Rest, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepaintSchedule s;
    c.requests(s);
    EXPECT_EQ(next_loop_step(s, c.minimized, c.last_rest, c.now), c.expected);
  }
}

// The requests made before the window was minimized wait for it: the first
// frame after the restore comes at once, with no request of its own.
TEST(LoopStep, RestoredWindowDrawsAtOnce) {
  RepaintSchedule s;
  s.request_after(50ms, t0);
  s.start_frame(t0);
  const Clock::time_point restored = t0 + 10min;
  for (Clock::time_point t = t0; t < restored; t += 1s) {
    ASSERT_NE(next_loop_step(s, true, t - 1s, t).action, Action::Draw);
  }
  EXPECT_EQ(next_loop_step(s, false, restored - 1s, restored).action, Action::Draw);
}

}  // namespace
}  // namespace kestrave::ui
