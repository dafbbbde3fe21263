#include "clock/dial_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrave {
namespace {
constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double TOP = -std::numbers::pi / 2.0;
}  // namespace

DialTime dial_time(const LocalDateTime& instant) {
  DialTime t;
  const TimeOfDay d = instant.time_of_day();
  t.seconds_of_day = instant.seconds_of_day();
  t.hours = d.hour;
  t.minutes = d.minute;
  t.seconds = d.second;
  t.millis = d.millisecond;
  t.exact_seconds = t.seconds + t.millis / 1000.0;
  return t;
}

double hour_angle(const DialTime& t) {
  return ((t.hours % 12) + (t.minutes + t.exact_seconds / 60.0) / 60.0) / 12.0 * TAU + TOP;
}

double minute_angle(const DialTime& t) {
  return (t.minutes + t.exact_seconds / 60.0) / 60.0 * TAU + TOP;
}

double second_angle(const DialTime& t) {
  return t.exact_seconds / 60.0 * TAU + TOP;
}

int sweep_segments(const DialTime& t, bool reduced_detail) {
  if (t.exact_seconds <= 0.000001) return 0;
  const double per_turn = reduced_detail ? 90.0 : 180.0;
  // Whole milliseconds: the product is exact enough that 59.999 s gives 180, not 181.
  return std::max(1, static_cast<int>(std::ceil(t.exact_seconds / 60.0 * per_turn - 1e-9)));
}

float tip_pulse(const DialTime& t) {
  if (t.millis > 100) return 1.0f;
  return t.seconds % 5 == 0 ? 3.0f : 1.35f;
}

TaperedHand tapered_hand(ImVec2 centre, ImVec2 dir, float length, float width, float taper,
                         float overlap, int pieces) {
  const float n = static_cast<float>(std::max(pieces, 1));
  TaperedHand hand{centre, dir};
  hand.start = -overlap;
  hand.end = (1.0f + 1.0f / n) * length + overlap;
  hand.base_width = width;
  hand.tip_width = width * (1.0f - taper);
  // Piece i starts at i / (n − 1) of the length; the first tenth is the hub.
  int hub_pieces = 0;
  while (hub_pieces < pieces &&
         (pieces > 1 ? static_cast<float>(hub_pieces) / (n - 1.0f) : 0.0f) < 0.1f) {
    ++hub_pieces;
  }
  hand.hub_end = pieces > 1 ? static_cast<float>(hub_pieces) / (n - 1.0f) * length : hand.end;
  return hand;
}

std::array<ImVec2, 4> TaperedHand::part(float from, float to) const {
  const float a = std::clamp(from, start, end);
  const float b = std::clamp(to, start, end);
  const auto half_width = [&](float x) {
    const float t = (x - start) / (end - start);
    return 0.5f * (base_width + (tip_width - base_width) * t);
  };
  const ImVec2 normal(-dir.y, dir.x);
  const auto corner = [&](float x, float side) {
    const float h = side * half_width(x);
    return ImVec2(centre.x + dir.x * x + normal.x * h, centre.y + dir.y * x + normal.y * h);
  };
  return {corner(a, 1.0f), corner(b, 1.0f), corner(b, -1.0f), corner(a, -1.0f)};
}

}  // namespace kestrave
