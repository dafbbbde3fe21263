#pragma once

#include <array>
#include <chrono>
#include <string_view>

namespace kestrave {

// What the clock page shows: the digital readout over the analog dial, or one
// of them alone.
enum class ClockViewMode { Split, Digital, Analog };

inline constexpr std::array<ClockViewMode, 3> CLOCK_VIEW_MODES = {
    ClockViewMode::Split, ClockViewMode::Digital, ClockViewMode::Analog};

// How often the clock page repaints in a view at the default performance level:
// the analog sweep and the milliseconds move smoothly at 30 frames a second.
constexpr std::chrono::milliseconds view_cadence(ClockViewMode mode) {
  return std::chrono::milliseconds(mode == ClockViewMode::Split ? 50 : 33);
}

constexpr std::string_view view_mode_text(ClockViewMode mode) {
  switch (mode) {
    case ClockViewMode::Digital:
      return "Digital";
    case ClockViewMode::Analog:
      return "Analog";
    case ClockViewMode::Split:
      break;
  }
  return "Split";
}

}  // namespace kestrave
