#pragma once

#include <chrono>
#include <optional>

namespace kestrave::ui {

// Decides when the event loop draws its next frame. Frames are drawn only when
// something asked for one: a repaint request ("now" or "after d") or an input or
// window event. Between frames the loop sleeps until the earliest request or the
// next event, so an idle window costs what its own cadence asks and no more.
class RepaintSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  void request_now(Clock::time_point now) { request_at(now); }
  void request_after(Clock::duration delay, Clock::time_point now);

  // An input or window event arrived. Dear ImGui acts on input during the frame
  // that sees it, and what that changes shows in the frame after: two frames.
  void note_event() { event_frames_ = FRAMES_PER_EVENT; }

  // True when a frame should be drawn at `now`.
  bool due(Clock::time_point now) const;

  // How long the loop may wait for events before the next frame is due; none
  // means until the next event. Zero when a frame is due already.
  std::optional<Clock::duration> wait_time(Clock::time_point now) const;

  // Frames start at least `interval` apart, whatever asks for them: the display's
  // refresh period for a window whose frames no buffer swap waits for.
  void set_least_interval(Clock::duration interval) { least_interval_ = interval; }

  // A frame starts at `now`: the requests it satisfies are consumed. Requests for
  // a later time stay pending, so an early frame (say, for a mouse move) does not
  // cancel them.
  void start_frame(Clock::time_point now);

 private:
  static constexpr int FRAMES_PER_EVENT = 2;
  void request_at(Clock::time_point when);

  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> last_start_;
  Clock::duration least_interval_{};
  int event_frames_ = 0;
};

}  // namespace kestrave::ui
