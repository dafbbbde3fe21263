#pragma once

#include <array>
#include <span>
#include <string_view>

#include "clock/colour.h"
#include "clock/painter.h"
#include "time/local_date_time.h"
#include "ui/kept_pixels.h"

namespace kestrave {

// Colours of the dial, premultiplied where translucent, and the sweep arc's width
// as a fraction of the dial radius.
struct DialPalette {
  Rgba8 face;        // fill of the whole analog area
  Rgba8 rim;         // rim, centre cap, and the source of the hub colour
  Rgba8 major_tick;  // the 12 long ticks
  Rgba8 minor_tick;  // the 48 short ticks
  Rgba8 hour_hand;
  Rgba8 minute_hand;
  Rgba8 second_hand;       // second hand, its tip dot, and the source of the tail colour
  Rgba8 numerals_current;  // the ring of the current half of the day
  Rgba8 numerals_other;
  Rgba8 sweep;  // translucent seconds arc and its end dot
  float sweep_width = 0.018f;
};

// The faint inner part of the hour and minute hands.
Rgba8 hub_colour(const DialPalette& palette);
// The second hand's tail.
Rgba8 tail_colour(const DialPalette& palette);

inline constexpr std::array<std::string_view, 12> INNER_NUMERALS = {
    "12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
inline constexpr std::array<std::string_view, 12> OUTER_NUMERALS = {
    "00", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23"};

// One numeral's pixels as a frame left them, with the box they fill.
struct KeptNumeral {
  ui::KeptPixels pixels;
  ImVec2 min, max;
};

// The bold numerals' pixels kept from one frame to the next: each label's box is
// drawn back while the dial's geometry, colours and fonts and the half of the day
// are unchanged. A bold label is drawn five times over, so drawing its pixels back
// once costs about a fifth; a plain one is drawn once, which costs as much as
// drawing its box back, so plain numerals are never kept. Only boxes that the
// seconds sweep never reaches are kept: the sweep lies under the ticks and
// numerals and moves every frame. Owned across frames by whoever draws the dial,
// and dropped with the window's GL context current.
struct DialNumeralPixels {
  std::array<KeptNumeral, 24> numerals;  // the outer ring, then the inner
  ui::DrawingInputs inputs;              // of the frame being drawn
  int drawn_back = 0;                    // numerals drawn back in the last frame
};

// Paints the analog clock for the instant's local time of day: the face over the
// whole `area`, the dial in `square` (the outer numerals may reach out into the
// area). `reduced_detail` draws fewer segments and plain numerals. With `kept`
// bold numerals' pixels are kept there and drawn back while they hold.
void draw_analog_dial(const ClockUi& ui, const Rect& square, const Rect& area,
                      const LocalDateTime& instant, const DialPalette& palette, bool reduced_detail,
                      DialNumeralPixels* kept = nullptr);

// Where draw_numeral_ring keeps its labels' pixels: a label's box is kept only
// when it lies wholly within `clear_inside` of the centre or wholly beyond
// `clear_outside`, and only while `inputs` hold everything its pixels depend on.
struct NumeralKeeping {
  std::span<KeptNumeral, 12> numerals;
  const ui::DrawingInputs& inputs;
  float clear_inside;
  float clear_outside;
  int& drawn_back;
};

// The numerals' font size for a dial of `radius` pixels at `scale` pixels per
// point, and whether the outer (24-hour) ring is drawn. The numerals scale with
// the dial (0.12 × radius) while that is at least 10 points; a smaller dial
// leaves the outer ring out, which would crowd the inner one, and draws the inner
// ring at 10 points, or 0.2 × radius where that is less: its labels then still
// clear each other and the ticks.
struct NumeralSize {
  float size;
  bool outer_ring;
};
NumeralSize numeral_size(float radius, float scale);

// Twelve labels on a circle of factor × radius around `centre`, index 0 at 12
// o'clock and then clockwise, at numeral_size; bold draws each label five times,
// displaced by a fraction of a point.
void draw_numeral_ring(Painter& painter, const FontSet& fonts, ImVec2 centre, float radius,
                       float factor, std::span<const std::string_view, 12> labels, ImU32 colour,
                       bool bold, const NumeralKeeping* keeping = nullptr);

}  // namespace kestrave
