#include "clock/analog_dial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

}  // namespace

Rgba8 hub_colour(const DialPalette& palette) {
  return multiply_linear(palette.rim, 0.12f);
}
Rgba8 tail_colour(const DialPalette& palette) {
  return multiply_linear(palette.second_hand, 0.7f);
}

void draw_numeral_ring(Painter& painter, const FontSet& fonts, ImVec2 centre, float radius,
                       float factor, std::span<const std::string_view, 12> labels, ImU32 colour,
                       bool bold) {
  const float scale = fonts.scale();
  const float size = std::max(0.12f * radius, 10.0f * scale);
  const float g = std::clamp(0.002f * radius / scale, 0.4f, 1.2f) * scale;
  const std::array<ImVec2, 5> bold_offsets = {{{0, 0}, {g, 0}, {-g, 0}, {0, g}, {0, -g}}};
  const std::span<const ImVec2> offsets =
      bold ? std::span<const ImVec2>(bold_offsets) : std::span<const ImVec2>(Painter::NO_OFFSET);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const float angle = static_cast<float>(i) / 12.0f * TAU - TAU / 4.0f;
    const ImVec2 at = along(centre, direction(angle), factor * radius);
    painter.text_centred(fonts.numerals(), size, at, colour, labels[i], offsets);
  }
}

void draw_analog_dial(const ClockUi& ui, const Rect& square, const Rect& area,
                      const LocalDateTime& instant, const DialPalette& palette,
                      bool reduced_detail) {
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
  {
    // The outer ring lies outside the square, within the area.
    Painter area_painter(list, area);
    draw_numeral_ring(area_painter, ui.fonts, c, r, 1.08f, OUTER_NUMERALS, outer_colour,
                      !reduced_detail);
  }

  Painter dial(list, square);
  draw_numeral_ring(dial, ui.fonts, c, r, 0.75f, INNER_NUMERALS, inner_colour, !reduced_detail);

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
