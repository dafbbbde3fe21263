#include "milli_clock/clock_panel_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clock/palettes.h"
#include "milli_clock/sync_worker.h"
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
    // The quick ones settle the clock after a start or a change of server; the
    // interval's come after them.
    text += state.quick_sync_next ? ", quick sync in " : ", next ";
    text += duration_text(left.count());
    if (state.quick_sync_next) {
      hover =
          "After it starts or changes server the clock asks its server a few times, "
          "2 s apart, then once every interval";
    }
  }
  text += ")";
  return {std::move(text), StatusLine::Kind::Success, std::move(hover)};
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
