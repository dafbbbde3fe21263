#include "clock/dial_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrave {
namespace {
constexpr double kTau = 2.0 * std::numbers::pi;
constexpr double kTop = -std::numbers::pi / 2.0;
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
  return ((t.hours % 12) + (t.minutes + t.exact_seconds / 60.0) / 60.0) / 12.0 * kTau + kTop;
}

double minute_angle(const DialTime& t) {
  return (t.minutes + t.exact_seconds / 60.0) / 60.0 * kTau + kTop;
}

double second_angle(const DialTime& t) {
  return t.exact_seconds / 60.0 * kTau + kTop;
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

void tapered_hand(ImVec2 centre, ImVec2 dir, float length, float width, float taper, float overlap,
                  std::span<HandSegment> out) {
  const int n = static_cast<int>(out.size());
  for (int i = 0; i < n; ++i) {
    const float t0 = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    const float t1 = t0 + 1.0f / static_cast<float>(n);
    const float a = t0 * length - overlap;
    const float b = t1 * length + overlap;
    out[i] = {{centre.x + dir.x * a, centre.y + dir.y * a},
              {centre.x + dir.x * b, centre.y + dir.y * b},
              width * (1.0f - taper * t0),
              t0 < 0.1f};
  }
}

}  // namespace kestrave
