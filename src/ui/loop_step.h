#pragma once

#include <chrono>
#include <optional>

#include "ui/repaint_schedule.h"

namespace kestrave::ui {

// While the main window is minimized the loop draws nothing, but wakes this
// often for the work that must go on (the application's rest()).
inline constexpr std::chrono::seconds REST_INTERVAL{1};

// What the event loop does next.
struct LoopStep {
  enum class Action {
    Draw,  // a frame of the main window
    Rest,  // the application's work without a frame; then decide again
    Wait,  // wait for events for `wait` at most (none: until the next event)
  };
  Action action = Action::Wait;
  std::optional<RepaintSchedule::Clock::duration> wait;
  friend bool operator==(const LoopStep&, const LoopStep&) = default;
};

// Visible, frames follow the schedule. Minimized, none is drawn, whatever was
// asked: the loop rests `REST_INTERVAL` after `last_rest` and waits for events
// (a restore, a close) until then; the requests stay pending, so the first
// frame comes as soon as the window is back.
LoopStep next_loop_step(const RepaintSchedule& schedule, bool minimized,
                        RepaintSchedule::Clock::time_point last_rest,
                        RepaintSchedule::Clock::time_point now);

}  // namespace kestrave::ui
