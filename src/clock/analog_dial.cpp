#include "clock/analog_dial.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "clock/dial_geometry.h"
#include "ui/opaque_fill.h"

namespace kestrave {
namespace {

constexpr float TAU = 2.0f * std::numbers::pi_v<float>;
constexpr int MAX_SWEEP_SEGMENTS = 180;

ImVec2 along(ImVec2 c, ImVec2 dir, float length) {
  return {c.x + dir.x * length, c.y + dir.y * length};
}

// The ImGui colour for a palette colour drawn over the face. A translucent colour
// whose channels exceed its alpha adds light (see to_imgui); such a colour is
// drawn as the opaque result of its blend over the face, which is what lies under
// the sweep, the hub and the tail.
ImU32 over_face(Rgba8 colour, Rgba8 face) {
  return straight_alpha_exact(colour) ? to_imgui(colour) : to_imgui(composite_over(colour, face));
}

// One convex shape per hand: overlapping pieces would show seams where their
// anti-aliased edges and translucent colours meet.
void draw_hand(Painter& painter, int pieces, ImVec2 centre, double angle, float length, float width,
               float taper, float overlap, ImU32 colour, ImU32 hub) {
  const TaperedHand hand =
      tapered_hand(centre, direction(angle), length, width, taper, overlap, pieces);
  if (hub == colour) {
    painter.fill_convex(hand.part(hand.start, hand.end), colour);
    return;
  }
  // The hand's colour starts `overlap` before the hub ends and covers the seam.
  painter.fill_convex(hand.part(hand.start, hand.hub_end), hub);
  painter.fill_convex(hand.part(hand.hub_end - overlap, hand.end), colour);
}

// The whole pixels the vertices from `first` on lie in.
std::optional<Rect> pixels_of(const ImDrawList& list, int first) {
  if (first >= list.VtxBuffer.Size) return std::nullopt;
  ImVec2 lo = list.VtxBuffer[first].pos, hi = lo;
  for (int i = first + 1; i < list.VtxBuffer.Size; ++i) {
    const ImVec2 p = list.VtxBuffer[i].pos;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return Rect{{std::floor(lo.x), std::floor(lo.y)}, {std::ceil(hi.x), std::ceil(hi.y)}};
}

// Whether `box` lies wholly within `inside` of `c` or wholly beyond `outside`.
bool clear_of_ring(const Rect& box, ImVec2 c, float inside, float outside) {
  const float nx = std::clamp(c.x, box.min.x, box.max.x) - c.x;
  const float ny = std::clamp(c.y, box.min.y, box.max.y) - c.y;
  const float fx = std::max(std::fabs(box.min.x - c.x), std::fabs(box.max.x - c.x));
  const float fy = std::max(std::fabs(box.min.y - c.y), std::fabs(box.max.y - c.y));
  return std::hypot(fx, fy) <= inside || std::hypot(nx, ny) >= outside;
}

// Everything the numerals' boxes show besides the sweep, which never reaches a
// box kept: the face, rim and ticks under them, the labels and their clipping.
void note_numeral_inputs(ui::DrawingInputs& in, const ClockUi& ui, const Rect& square,
                         const Rect& area, const DialPalette& palette, bool pm) {
  const ImDrawList& list = ui.draw_list;
  in.clear();
  in.add(square);
  in.add(area);
  in.add(palette);
  in.add(pm);
  in.add(ui.fonts.scale());
  in.add(&ui.fonts.numerals());
  in.add(list.GetClipRectMin());
  in.add(list.GetClipRectMax());
  in.add(list._CmdHeader.TextureId);
  in.add(list._Data->TexUvWhitePixel);
  in.add(list._Data->CircleSegmentMaxError);
  in.add(list.Flags);
  in.add(list._FringeScale);
}

}  // namespace

Rgba8 hub_colour(const DialPalette& palette) {
  return multiply_linear(palette.rim, 0.12f);
}
Rgba8 tail_colour(const DialPalette& palette) {
  return multiply_linear(palette.second_hand, 0.7f);
}

NumeralSize numeral_size(float radius, float scale) {
  const float least = 10.0f * scale;
  if (0.12f * radius >= least) return {0.12f * radius, true};
  return {std::min(least, 0.2f * radius), false};
}

void draw_numeral_ring(Painter& painter, const FontSet& fonts, ImVec2 centre, float radius,
                       float factor, std::span<const std::string_view, 12> labels, ImU32 colour,
                       bool bold, const NumeralKeeping* keeping) {
  const float scale = fonts.scale();
  const float size = numeral_size(radius, scale).size;
  const float g = std::clamp(0.002f * radius / scale, 0.4f, 1.2f) * scale;
  const std::array<ImVec2, 5> bold_offsets = {{{0, 0}, {g, 0}, {-g, 0}, {0, g}, {0, -g}}};
  const std::span<const ImVec2> offsets =
      bold ? std::span<const ImVec2>(bold_offsets) : std::span<const ImVec2>(Painter::NO_OFFSET);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const float angle = static_cast<float>(i) / 12.0f * TAU - TAU / 4.0f;
    const ImVec2 at = along(centre, direction(angle), factor * radius);
    ImDrawList& list = painter.list();
    KeptNumeral* kept = keeping != nullptr ? &keeping->numerals[i] : nullptr;
    if (kept != nullptr && kept->pixels.holds(keeping->inputs, kept->min, kept->max)) {
      kept->pixels.draw_back(list);
      ++keeping->drawn_back;
      continue;
    }
    const int first = list.VtxBuffer.Size;
    painter.text_centred(fonts.numerals(), size, at, colour, labels[i], offsets);
    if (kept == nullptr) continue;
    const std::optional<Rect> box = pixels_of(list, first);
    if (box && clear_of_ring(*box, centre, keeping->clear_inside, keeping->clear_outside) &&
        ui::KeptPixels::keepable(list, box->min, box->max)) {
      kept->min = box->min;
      kept->max = box->max;
      kept->pixels.keep(list, keeping->inputs, box->min, box->max);
    }
  }
}

void draw_analog_dial(const ClockUi& ui, const Rect& square, const Rect& area,
                      const LocalDateTime& instant, const DialPalette& palette, bool reduced_detail,
                      DialNumeralPixels* kept) {
  ImDrawList& list = ui.draw_list;
  ui::fill_opaque(list, area.min, area.max, to_imgui(palette.face));

  const ImVec2 c = square.centre();
  const float r = 0.48f * std::min(square.width(), square.height());
  const float one_point = ui.points(1.0f);
  const DialTime t = dial_time(instant);

  {
    Painter dial(list, square);
    dial.stroke_circle(c, r, 0.015f * r, to_imgui(palette.rim));

    if (const int n = sweep_segments(t, reduced_detail); n > 0) {
      const float sweep = static_cast<float>(t.exact_seconds / 60.0) * TAU;
      std::array<ImVec2, MAX_SWEEP_SEGMENTS + 1> points;
      for (int i = 0; i <= n; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(n) * sweep - TAU / 4.0f;
        points[i] = along(c, direction(a), 0.9f * r);
      }
      const ImU32 colour = over_face(palette.sweep, palette.face);
      dial.polyline(std::span(points.data(), n + 1), palette.sweep_width * r, colour);
      dial.fill_circle(points[n], 0.5f * palette.sweep_width * r, colour);
    }

    const ImU32 major = to_imgui(palette.major_tick);
    const ImU32 minor = to_imgui(palette.minor_tick);
    for (int i = 0; i < 60; ++i) {
      const ImVec2 d = direction(static_cast<float>(i) / 60.0f * TAU - TAU / 4.0f);
      if (i % 5 == 0) {
        dial.line(along(c, d, 0.88f * r), along(c, d, 0.98f * r), 0.02f * r, major);
      } else {
        dial.line(along(c, d, 0.94f * r), along(c, d, 0.98f * r), 0.01f * r, minor);
      }
    }
  }

  const bool pm = afternoon(t);
  const ImU32 outer_colour = to_imgui(pm ? palette.numerals_current : palette.numerals_other);
  const ImU32 inner_colour = to_imgui(pm ? palette.numerals_other : palette.numerals_current);
  std::optional<NumeralKeeping> outer_keeping, inner_keeping;
  if (kept != nullptr) kept->drawn_back = 0;
  if (kept != nullptr && !reduced_detail) {
    note_numeral_inputs(kept->inputs, ui, square, area, palette, pm);
    // The sweep's polyline and end dot, their anti-aliased fringe and the chords'
    // sag (the sweep has at least 90 segments a turn), with a pixel to spare.
    const float half = 0.5f * palette.sweep_width * r + 2.0f * list._FringeScale + 1.0f;
    const float inside = 0.9f * r * std::cos(TAU / 180.0f) - half;
    const float outside = 0.9f * r + half;
    const auto numerals = std::span<KeptNumeral, 24>(kept->numerals);
    outer_keeping.emplace(
        NumeralKeeping{numerals.first<12>(), kept->inputs, inside, outside, kept->drawn_back});
    inner_keeping.emplace(
        NumeralKeeping{numerals.last<12>(), kept->inputs, inside, outside, kept->drawn_back});
  }
  if (numeral_size(r, ui.fonts.scale()).outer_ring) {
    // The outer ring lies outside the square, within the area.
    Painter area_painter(list, area);
    draw_numeral_ring(area_painter, ui.fonts, c, r, 1.08f, OUTER_NUMERALS, outer_colour,
                      !reduced_detail, outer_keeping ? &*outer_keeping : nullptr);
  }

  Painter dial(list, square);
  draw_numeral_ring(dial, ui.fonts, c, r, 0.75f, INNER_NUMERALS, inner_colour, !reduced_detail,
                    inner_keeping ? &*inner_keeping : nullptr);

  // The pieces the hands' proportions come from (fewer with reduced detail).
  const int hand_pieces = reduced_detail ? 12 : 32;
  const int second_pieces = reduced_detail ? 12 : 24;
  const ImU32 hub = over_face(hub_colour(palette), palette.face);
  draw_hand(dial, hand_pieces, c, hour_angle(t), 0.58f * r, 0.06f * r, 0.7f, one_point,
            to_imgui(palette.hour_hand), hub);
  draw_hand(dial, hand_pieces, c, minute_angle(t), 0.78f * r, 0.045f * r, 0.7f, one_point,
            to_imgui(palette.minute_hand), hub);

  const float sw = (reduced_detail ? 0.022f : 0.02f) * r;
  const double angle = second_angle(t);
  const ImVec2 d = direction(angle);
  dial.line(c, along(c, d, -0.22f * r), 0.6f * sw, over_face(tail_colour(palette), palette.face));
  const ImU32 second = to_imgui(palette.second_hand);
  draw_hand(dial, second_pieces, c, angle, 0.704f * r, sw, 0.5f, one_point, second, second);
  dial.fill_circle(along(c, d, 0.9f * r), 0.8f * sw * tip_pulse(t), second);
  dial.fill_circle(c, 0.038f * r, to_imgui(palette.rim));
}

}  // namespace kestrave
