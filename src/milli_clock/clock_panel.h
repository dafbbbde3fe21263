#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "clock/analog_dial.h"
#include "config/settings_file.h"
#include "fonts/font_set.h"
#include "milli_clock/clock_command.h"
#include "milli_clock/clock_sync_state.h"
#include "milli_clock/clock_view_mode.h"
#include "time/local_date_time.h"
#include "ui/display_flags.h"

namespace kestrave {

namespace ui {
class Frame;
class PanelLayout;
}  // namespace ui

// The widest server label, measured for one font at one size: the list does not
// change while the program runs, so a long one is not measured every frame.
struct LabelWidthCache {
  const void* font = nullptr;
  float font_size = 0.0f;
  float width = 0.0f;
};

// What the clock page works on: the panel's own settings, which its controls
// change, and the clock behind it. MilliClock::show hands over its own; tests
// hand over fixed states and times and record the commands.
struct ClockPanelModel {
  std::size_t& selected;
  std::uint64_t& interval_secs;
  float& size;
  ClockViewMode& view_mode;
  bool performance_max;
  const std::vector<ServerEntry>& servers;  // never empty
  // The worker's state, read under its lock.
  std::function<ClockSyncState()> sync_state;
  std::function<LocalDateTime()> corrected_now;
  // Never waits; a command the worker can no longer take is dropped.
  std::function<void(ClockCommand)> send;
  LabelWidthCache& server_label_width;
  // Where the dial keeps its numerals' pixels between frames; none: drawn afresh.
  DialNumeralPixels* dial_pixels = nullptr;
};

// One frame of the clock page: paces the next frame, draws the controls in a
// top panel while the menu is visible, and fills the rest with the clock.
void show_clock_panel(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                      const FontSet& fonts, ClockPanelModel& model);

}  // namespace kestrave
