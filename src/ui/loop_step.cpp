#include "ui/loop_step.h"

namespace kestrave::ui {

LoopStep next_loop_step(const RepaintSchedule& schedule, bool minimized,
                        RepaintSchedule::Clock::time_point last_rest,
                        RepaintSchedule::Clock::time_point now) {
  using Action = LoopStep::Action;
  if (minimized) {
    const auto next_rest = last_rest + REST_INTERVAL;
    if (now >= next_rest) return {Action::Rest, std::nullopt};
    return {Action::Wait, next_rest - now};
  }
  if (schedule.due(now)) return {Action::Draw, std::nullopt};
  return {Action::Wait, schedule.wait_time(now)};
}

}  // namespace kestrave::ui
