#pragma once

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "clock/analog_dial.h"
#include "clock/digital_readout.h"
#include "clock/painter.h"
#include "milli_clock/clock_sync_state.h"
#include "milli_clock/clock_view_mode.h"
#include "time/system_clock_status.h"
#include "ui/display_flags.h"

namespace kestrave {

// The clock page's decisions, apart from any drawing.

inline constexpr float MIN_READOUT_SIZE = 0.8f;
inline constexpr float MAX_READOUT_SIZE = 3.0f;
inline constexpr float READOUT_SIZE_STEP = 0.1f;

// The size factor after one click on "−" (`steps` = −1) or "+" (+1): moved by a
// tenth, rounded to tenths (half away from zero), kept within 0.8 … 3.0.
float step_size(float size, int steps);
// Whether "+" can make the readout larger: it is below the largest size and
// drawn at `size` (`drawn`), not held smaller by the window's width.
bool readout_can_grow(float size, float drawn);
// The size factor as the panel shows it: "100%".
std::string size_percent_text(float size);

// The interval the panel keeps: 60 … 86,400 seconds.
std::uint64_t clamp_panel_interval(std::uint64_t secs);

inline constexpr ImU32 STATUS_SUCCESS_COLOUR = IM_COL32(107, 255, 147, 255);
inline constexpr ImU32 STATUS_ERROR_COLOUR = IM_COL32(255, 107, 107, 255);
// The same on the light panel, dark enough to read there.
inline constexpr ImU32 STATUS_SUCCESS_COLOUR_LIGHT = IM_COL32(0, 112, 40, 255);
inline constexpr ImU32 STATUS_ERROR_COLOUR_LIGHT = IM_COL32(180, 0, 0, 255);

struct StatusLine {
  enum class Kind { Normal, Success, Error };
  std::string text;
  Kind kind = Kind::Normal;
  std::string hover;  // shown when the line is hovered, when not empty
};
// A round trip as the status shows it: "2.4 ms" below 10 ms, "12 ms" from there.
std::string rtt_text(std::uint64_t rtt_us);
// The status line for the worker's state at monotonic time `now`: the error and
// the failure's short reason, with the whole error to hover, if there is one, else
// "Waiting for sync..." until a first synchronisation, else "Last sync" and its
// time, the round trip and the wait until the next one (a quick one after a
// start or a change of server says so, and why on hover).
StatusLine status_line(const ClockSyncState& state, std::chrono::steady_clock::time_point now);
// How fast this computer's clock may run off while its drift is not known: Φ
// when the system's time service keeps it in step, UNDISCIPLINED_TOLERANCE when
// nothing does or the system cannot say.
double drift_tolerance(const ClockSyncState& state);
// Where the clock stands at monotonic second `now_s`, with the bound that
// tolerance gives; empty until the clock has a server's offset.
std::optional<TrackedOffset> tracked_offset(const ClockSyncState& state, double now_s);

// The line under the status: how far off this computer is at monotonic second
// `now_s`, how sure that is and, once known, how fast its clock runs: "This
// computer is 12.345 ms behind ± 0.600 ms · its clock runs 8.2 ppm fast (0.71 s
// a day)". Empty until the clock has a server's offset.
std::string tracking_line(const ClockSyncState& state, double now_s);

// The line about the system's own time service: "System time service:
// synchronised, within 16 ms", "… synchronising this clock from
// time.windows.com", "… not synchronising this clock". When the measured offset
// lies beyond the bound the system claims, whatever its own bound: "The system
// says its clock is within 16 ms, but it is 250.3 ms off." (`contradicted`).
struct SystemClockLine {
  std::string text;
  bool contradicted = false;
};
SystemClockLine system_clock_line(const SystemClockStatus& system,
                                  const std::optional<TrackedOffset>& measured);

// The colour of a success or error status on a light or dark panel.
constexpr ImU32 status_colour(StatusLine::Kind kind, bool light_panel) {
  if (kind == StatusLine::Kind::Success) {
    return light_panel ? STATUS_SUCCESS_COLOUR_LIGHT : STATUS_SUCCESS_COLOUR;
  }
  return light_panel ? STATUS_ERROR_COLOUR_LIGHT : STATUS_ERROR_COLOUR;
}

// The palettes for the current base colours and inversion.
const DigitalPalette& digital_palette(const DisplayFlags& flags);
const DialPalette& dial_palette(const DisplayFlags& flags);

// Where the clock drawings go in the clock area (ImGui coordinates, pixels).
struct ClockAreaLayout {
  std::optional<Rect> readout;
  float readout_size = 1.0f;
  std::optional<Rect> dial_area;  // filled with the face
  Rect dial_square{};             // centred in dial_area
};
// `area` is the whole clock area, `scale` pixels per point. Split puts a strip
// max(0.25 H, 80 points) high at the top for the readout (at size 1.0), higher
// where the line at that width needs more, up to half the area, and the dial
// below; the dial's square has side 0.85 × min(W, H) of its area.
ClockAreaLayout clock_area_layout(ClockViewMode mode, const Rect& area, float scale,
                                  float readout_size);

}  // namespace kestrave
