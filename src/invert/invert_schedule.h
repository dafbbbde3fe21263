#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "time/clocks.h"
#include "time/local_date_time.h"
#include "ui/display_flags.h"

struct ImGuiStyle;

namespace kestrave {

namespace ui {
class Frame;
}

// The monotonic instant of the next local hh:m0:00 after `local` (which reads the
// same moment as `mono`), or `mono` itself during the first millisecond of one.
MonoClock::time_point next_invert_boundary(const LocalDateTime& local, MonoClock::time_point mono);

// Alpha (0-255) of the black veil `elapsed` into a fade of `fade`, or nothing once
// the fade is over. Darkens over 300 ms, holds until 500 ms, lightens until the end.
std::optional<std::uint8_t> invert_veil_alpha(std::chrono::nanoseconds elapsed,
                                              std::chrono::nanoseconds fade);

// Anti-burn-in: flips the colours at every ten-minute boundary of local time,
// halfway through a short fade.
struct InvertSchedule {
  bool enabled = false;
  std::optional<MonoClock::time_point> next_check;
  std::optional<MonoClock::time_point> transition_start;
  bool toggled = false;
  std::chrono::nanoseconds fade_duration = std::chrono::milliseconds(800);

  // What one frame's step asks of its caller.
  struct Outcome {
    bool flip = false;                                // invert the colours now
    std::optional<std::chrono::nanoseconds> repaint;  // repaint after this (0: at once)
  };

  // The schedule's logic for one frame; `local_now` and `now` read the same moment.
  Outcome advance(MonoClock::time_point now, const LocalDateTime& local_now);

  // One frame of the main window, after the page (invert_frame.cpp): advances the
  // schedule, flips `flags.inverted` and the main window's colours halfway through a
  // fade, and asks the frame for the next repaint. The main window's Dear ImGui
  // context must be current; its style is the one recoloured.
  void step(ui::Frame& frame, DisplayFlags& flags);
  // The same with the style and the clocks given.
  void step(ui::Frame& frame, DisplayFlags& flags, ImGuiStyle& style, MonoClock::time_point now,
            const LocalDateTime& local_now);

  void switch_on(MonoClock::time_point now, const LocalDateTime& local_now);
  void switch_off();
};

}  // namespace kestrave
