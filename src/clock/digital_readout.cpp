#include "clock/digital_readout.h"

#include <algorithm>
#include <cmath>

#include "ui/opaque_fill.h"

namespace kestrave {

ReadoutFontSizes readout_font_sizes(float width_points, float size) {
  const float s = std::clamp(size, 0.8f, 3.0f);
  const float w = std::max(width_points, 300.0f);
  // Raised to the minimum first, then lowered to the maximum.
  const float big = std::min(std::max(w * 0.9f * 0.18f * s, 44.0f * s), 152.0f * s);
  const float small = std::min(std::max(0.6f * big, 22.0f * s), 72.0f * s);
  return {big, small};
}

std::array<ReadoutSection, 7> readout_sections(const LocalDateTime& instant) {
  const TimeOfDay t = instant.time_of_day();
  const int ms = t.millisecond;
  const auto digit = [](int v) { return static_cast<char>('0' + v % 10); };
  const auto two = [&](int v) { return std::string{digit(v / 10), digit(v)}; };
  const std::string millis = {digit(ms / 100), digit(ms / 10), digit(ms)};
  return {{{two(t.hour), true, &DigitalPalette::text},
           {":", true, &DigitalPalette::accent},
           {two(t.minute), true, &DigitalPalette::text},
           {":", true, &DigitalPalette::accent},
           {two(t.second), true, &DigitalPalette::text},
           {".", false, &DigitalPalette::accent},
           {millis, false, &DigitalPalette::secondary}}};
}

float readout_fit(float line_width, float rect_width, float margin) {
  const float room = std::max(rect_width - 2.0f * margin, 0.0f);
  if (line_width <= room || line_width <= 0.0f) return 1.0f;
  return room / line_width;
}

namespace {

// Widths of the sections at the given pixel sizes, and their sum.
float measure_line(const FontSet& fonts, const std::array<ReadoutSection, 7>& sections, float big,
                   float small, std::array<float, 7>* widths = nullptr) {
  ImFont& big_font = *fonts.readout().pick(big);
  ImFont& small_font = *fonts.readout().pick(small);
  float total = 0.0f;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ReadoutSection& sec = sections[i];
    const float w =
        Painter::text_size(sec.big ? big_font : small_font, sec.big ? big : small, sec.text).x;
    if (widths != nullptr) (*widths)[i] = w;
    total += w;
  }
  return total;
}

ReadoutLine fit_sections(const FontSet& fonts, const std::array<ReadoutSection, 7>& sections,
                         float rect_width, float rect_height, float size) {
  const ReadoutFontSizes points = readout_font_sizes(rect_width / fonts.scale(), size);
  ReadoutLine line{points.big * fonts.scale(), points.small * fonts.scale(),
                   std::clamp(size, 0.8f, 3.0f)};
  const float margin = READOUT_SIDE_MARGIN * fonts.scale();
  // The size factor is an upper bound: a line wider than the rectangle shrinks
  // to fit it rather than losing its first and last digits. Another bake may
  // round its advances differently, so measure again until it fits.
  for (int i = 0; i < 4; ++i) {
    const float fit =
        readout_fit(measure_line(fonts, sections, line.big, line.small), rect_width, margin);
    if (fit >= 1.0f || fit <= 0.0f) break;  // no room at all: left as it is
    line.big *= fit;
    line.small *= fit;
    line.drawn_size *= fit;
  }
  // The line is as high as its big text: in a short rectangle (a wide window's
  // split view) it shrinks rather than reaching past the rectangle's edges.
  const float room = rect_height - 2.0f * READOUT_END_MARGIN * fonts.scale();
  if (room > 0.0f && line.big > room) {
    const float fit = room / line.big;
    line.big *= fit;
    line.small *= fit;
    line.drawn_size *= fit;
  }
  return line;
}

}  // namespace

ReadoutLine fit_readout_line(const FontSet& fonts, float rect_width, float rect_height,
                             float size) {
  // Monospace digits: any time of day is as wide as this one.
  return fit_sections(fonts, readout_sections(LocalDateTime::from_unix_ns(0)), rect_width,
                      rect_height, size);
}

float readout_height_needed(float width_pixels, float scale, float size) {
  const float big = readout_font_sizes(width_pixels / scale, size).big;
  return (big + 2.0f * READOUT_END_MARGIN) * scale;
}

void draw_digital_readout(const ClockUi& ui, const Rect& rect, const LocalDateTime& instant,
                          const DigitalPalette& palette, float size) {
  ImDrawList& list = ui.draw_list;
  const Rect clip = {list.GetClipRectMin(), list.GetClipRectMax()};
  if (!rect.overlaps(clip)) return;
  ui::fill_opaque(list, rect.min, rect.max, to_imgui(palette.background));

  const auto sections = readout_sections(instant);
  const ReadoutLine line = fit_sections(ui.fonts, sections, rect.width(), rect.height(), size);
  const float big = line.big;
  const float small = line.small;
  std::array<float, 7> widths{};
  const float width = measure_line(ui.fonts, sections, big, small, &widths);
  ImFont& big_font = *ui.fonts.readout().pick(big);
  ImFont& small_font = *ui.fonts.readout().pick(small);

  // The line is as high as its big text; every section sits on the line's bottom.
  // Whole pixels keep a 1:1 bake sharp.
  const ImVec2 c = rect.centre();
  const float bottom = c.y + big * 0.5f;
  float x = std::round(c.x - width * 0.5f);
  Painter painter(list, clip);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ReadoutSection& sec = sections[i];
    const float h = sec.big ? big : small;
    painter.text(sec.big ? big_font : small_font, h, {x, std::round(bottom - h)},
                 to_imgui(palette.*sec.colour), sec.text);
    x += widths[i];
  }
}

}  // namespace kestrave
