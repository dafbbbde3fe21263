#pragma once

#include <imgui.h>

#include <array>
#include <cmath>
#include <span>

#include "time/local_date_time.h"

namespace kestrave {

// The dial's reading of an instant's local time of day.
struct DialTime {
  int seconds_of_day = 0;  // S, whole seconds since local midnight
  int hours = 0;           // 0 … 23
  int minutes = 0;
  int seconds = 0;
  int millis = 0;            // truncated
  double exact_seconds = 0;  // seconds + millis / 1000: the hands step by one millisecond
};

DialTime dial_time(const LocalDateTime& instant);

// Angles in radians: −π/2 points to 12 o'clock, growing clockwise on screen.
double hour_angle(const DialTime& t);
double minute_angle(const DialTime& t);
double second_angle(const DialTime& t);
inline ImVec2 direction(double angle) {
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// Segments of the seconds sweep arc; 0 means no arc (at a whole minute).
int sweep_segments(const DialTime& t, bool reduced_detail);

// Size factor of the dot at the second hand's tip: it pulses in the first tenth of
// every second, strongest on every fifth.
float tip_pulse(const DialTime& t);

// The afternoon: the 24-hour (outer) numerals are the current ring.
inline bool afternoon(const DialTime& t) {
  return t.seconds_of_day > 43'199;
}

// A tapered hand drawn as one convex shape: a trapezoid along `dir` (a unit
// vector) from `overlap` behind `centre`, `width` wide, to (1 + 1/n) × `length`
// + `overlap` ahead of it, (1 − `taper`) × `width` wide. It is the envelope of
// the n straight pieces (each overlapping its neighbours by `overlap`) whose
// proportions the hand keeps, without their seams and steps.
struct TaperedHand {
  ImVec2 centre;
  ImVec2 dir;
  float start = 0;  // along the hand, from the centre: −overlap
  float end = 0;    // (1 + 1/n) × length + overlap
  float base_width = 0;
  float tip_width = 0;
  // Where the faint inner part ends: the start of the first piece that lies
  // beyond the hand's first tenth (that piece is drawn `overlap` earlier, over it).
  float hub_end = 0;

  // The trapezoid of the hand between `from` and `to` along it (clamped to
  // start … end), corners in drawing order.
  std::array<ImVec2, 4> part(float from, float to) const;
};

TaperedHand tapered_hand(ImVec2 centre, ImVec2 dir, float length, float width, float taper,
                         float overlap, int pieces);

}  // namespace kestrave
