#pragma once

#include <array>
#include <string>

#include "clock/colour.h"
#include "clock/painter.h"
#include "time/local_date_time.h"

namespace kestrave {

// Colours of the digital readout, all opaque.
struct DigitalPalette {
  Rgba8 background;  // fill of the whole rectangle
  Rgba8 text;        // hour, minute and second digits
  Rgba8 accent;      // the two ":" and the "."
  Rgba8 secondary;   // millisecond digits
};

// Font sizes of the readout, in points.
struct ReadoutFontSizes {
  float big;    // hours, minutes, seconds and the colons
  float small;  // the point and the milliseconds
};

// The sizes for a rectangle `width_points` wide at size factor `size` (clamped to
// 0.8 … 3.0): the digits follow the width, within bounds that scale with `size`.
ReadoutFontSizes readout_font_sizes(float width_points, float size);

// One run of text of the readout's line.
struct ReadoutSection {
  std::string text;
  bool big;
  Rgba8 DigitalPalette::*colour;
};

// "HH", ":", "MM", ":", "SS", ".", "mmm" of the instant's local time of day, the
// milliseconds truncated.
std::array<ReadoutSection, 7> readout_sections(const LocalDateTime& instant);

// Room kept free at each end of the line when it has to shrink, in points.
inline constexpr float READOUT_SIDE_MARGIN = 12.0f;
// Room kept free above and below the line, in points: the digits never touch
// what lies under the rectangle (the dial, in the split view).
inline constexpr float READOUT_END_MARGIN = 6.0f;

// The factor by which a line `line_width` wide is drawn smaller to keep `margin`
// free at both ends of a rectangle `rect_width` wide: 1 when it fits already.
float readout_fit(float line_width, float rect_width, float margin);

// The readout's line as drawn in a rectangle `rect_width` by `rect_height`
// pixels at size factor `size`: its font sizes in pixels and the size factor it
// amounts to (`size`, or less when the line had to shrink to fit).
struct ReadoutLine {
  float big = 0.0f;
  float small = 0.0f;
  float drawn_size = 1.0f;
};
ReadoutLine fit_readout_line(const FontSet& fonts, float rect_width, float rect_height, float size);

// How high a rectangle `width_pixels` wide must be for the line at size factor
// `size` to fit whole with its margins, at `scale` pixels per point.
float readout_height_needed(float width_pixels, float scale, float size);

// Fills `rect` with the background and draws the time of day on one line,
// centred on the rectangle, in the monospace family; the sizes of
// fit_readout_line, so that every digit is whole inside the rectangle.
void draw_digital_readout(const ClockUi& ui, const Rect& rect, const LocalDateTime& instant,
                          const DigitalPalette& palette, float size);

}  // namespace kestrave
