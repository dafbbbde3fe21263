#include "milli_clock/clock_panel_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clock/palettes.h"
#include "compare/time_of_day.h"
#include "compare/verdict_texts.h"
#include "milli_clock/sync_worker.h"
#include "text/program_texts.h"
#include "time/duration_text.h"

namespace kestrave {

float step_size(float size, int steps) {
  // Tenths counted in double: ten times any float is exact there, so a value
  // half-way between two tenths rounds away from zero as it should.
  const double tenths = std::round(10.0 * static_cast<double>(size)) + steps;
  return std::clamp(static_cast<float>(tenths / 10.0), MIN_READOUT_SIZE, MAX_READOUT_SIZE);
}

bool readout_can_grow(float size, float drawn) {
  return size < MAX_READOUT_SIZE && drawn >= size;
}

std::string size_percent_text(float size) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f%%", static_cast<double>(size) * 100.0);
  return buf;
}

std::uint64_t clamp_panel_interval(std::uint64_t secs) {
  return clamp_interval(secs, SyncTiming{});
}

std::string rtt_text(std::uint64_t rtt_us) {
  // Tenths below 10 ms, where a whole millisecond says too little; truncated,
  // as whole milliseconds are.
  if (rtt_us < 10'000) {
    return std::to_string(rtt_us / 1000) + "." + std::to_string(rtt_us / 100 % 10) + " ms";
  }
  return std::to_string(rtt_us / 1000) + " ms";
}

StatusLine status_line(const ClockSyncState& state, std::chrono::steady_clock::time_point now) {
  if (state.error) {
    std::string text = "Error: " + *state.error;
    if (!state.failure_reason.empty() && state.failure_reason != *state.error) {
      text += " (" + state.failure_reason + ")";
    }
    return {std::move(text), StatusLine::Kind::Error, state.failure_detail};
  }
  if (!state.last_sync) return {"Waiting for sync...", StatusLine::Kind::Normal, {}};

  std::string text = state.authenticated ? "Last NTS sync " : "Last sync ";
  text += state.last_sync->format_hms() + " (RTT ";
  text += state.rtt_us ? rtt_text(*state.rtt_us) : std::string("-");
  std::string hover;
  if (state.next_sync) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*state.next_sync - now);
    // Each synchronisation is a burst: its quick queries follow the first 2 s
    // apart, then the interval's wait comes.
    text += state.quick_sync_next ? ", quick sync in " : ", next ";
    text += duration_text(left.count());
    if (state.quick_sync_next) {
      hover =
          "Each synchronisation asks the server four times, 2 s apart, and keeps the best "
          "answer; the next one comes after the interval";
    }
  }
  text += ")";
  return {std::move(text), StatusLine::Kind::Success, std::move(hover)};
}

namespace {

// Milliseconds with as many decimals as a figure of that size needs: "16",
// "2.5", "0.250".
std::string short_ms(double seconds) {
  const double ms = seconds * 1000;
  return format_fixed(ms, ms >= 10 ? 0 : ms >= 1 ? 1 : 3) + " ms";
}

}  // namespace

SystemClockLine system_clock_line(const SystemClockStatus& system,
                                  const std::optional<TrackedOffset>& measured) {
  if (!system.readable) return {"System time service: not known here"};
  if (!system.synchronised) return {"System time service: not synchronising this clock"};
  if (!system.max_error_s) {
    return {"System time service: synchronising this clock" +
            (system.source.empty() ? std::string() : " from " + system.source)};
  }
  // Off by at least the offset less its bound: more than the system allows.
  if (measured && std::abs(measured->offset_s) - measured->bound_s > *system.max_error_s) {
    return {"The system says its clock is within " + short_ms(*system.max_error_s) +
                ", but it is " + format_fixed(std::abs(measured->offset_s) * 1000, 1) + " ms off.",
            true};
  }
  return {"System time service: synchronised, within " + short_ms(*system.max_error_s)};
}

double drift_tolerance(const ClockSyncState& state) {
  return state.system_clock && state.system_clock->synchronised ? FREQUENCY_TOLERANCE
                                                                : UNDISCIPLINED_TOLERANCE;
}

std::optional<TrackedOffset> tracked_offset(const ClockSyncState& state, double now_s) {
  if (!state.tracked) return std::nullopt;
  return state.tracked->at(now_s, drift_tolerance(state));
}

std::string tracking_line(const ClockSyncState& state, double now_s) {
  const std::optional<TrackedOffset> tracked = tracked_offset(state, now_s);
  if (!tracked) return {};
  const TrackedOffset& t = *tracked;
  std::string text = computer_offset_and_bound_text(t.offset_s, t.bound_s);
  if (t.drift) {
    text += texts::MIDDLE_DOT;
    text += clock_rate_text(t.drift->rate, true);
  }
  return text;
}

const DigitalPalette& digital_palette(const DisplayFlags& flags) {
  return uses_light_colours(flags.digital_white, flags.inverted) ? LIGHT_DIGITAL_PALETTE
                                                                 : DARK_DIGITAL_PALETTE;
}

const DialPalette& dial_palette(const DisplayFlags& flags) {
  return uses_light_colours(flags.analog_white, flags.inverted) ? LIGHT_DIAL_PALETTE
                                                                : DARK_DIAL_PALETTE;
}

namespace {

Rect centred_square(const Rect& area, float side) {
  const ImVec2 c = area.centre();
  const float h = side * 0.5f;
  return {{c.x - h, c.y - h}, {c.x + h, c.y + h}};
}

void place_dial(ClockAreaLayout& layout, const Rect& area) {
  layout.dial_area = area;
  layout.dial_square = centred_square(area, 0.85f * std::min(area.width(), area.height()));
}

}  // namespace

ClockAreaLayout clock_area_layout(ClockViewMode mode, const Rect& area, float scale,
                                  float readout_size) {
  ClockAreaLayout layout;
  switch (mode) {
    case ClockViewMode::Digital:
      layout.readout = area;
      layout.readout_size = readout_size;
      break;
    case ClockViewMode::Analog:
      place_dial(layout, area);
      break;
    case ClockViewMode::Split: {
      // A quarter of the area, or as high as the line at its width needs, up to
      // half the area (beyond, the line shrinks to the strip): the dial below
      // never covers its digits. The strip never grows past the area; the dial
      // gets what is left, if anything.
      const float line =
          std::min(readout_height_needed(area.width(), scale, 1.0f), 0.5f * area.height());
      const float strip =
          std::min(std::max({0.25f * area.height(), 80.0f * scale, line}), area.height());
      const float split_y = area.min.y + strip;
      layout.readout = Rect{area.min, {area.max.x, split_y}};
      layout.readout_size = 1.0f;
      place_dial(layout, Rect{{area.min.x, split_y}, area.max});
      break;
    }
  }
  return layout;
}

}  // namespace kestrave
