#pragma once

#include <imgui.h>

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

// One straight piece of a tapered hand.
struct HandSegment {
  ImVec2 from;
  ImVec2 to;
  float width;
  bool hub;  // within the first tenth of the hand
};

// A hand from `centre` along `dir` (unit vector) of length `length`, drawn as
// out.size() segments whose width falls linearly by `taper` over the hand; each
// segment overlaps its neighbours by `overlap` at both ends to hide seams.
void tapered_hand(ImVec2 centre, ImVec2 dir, float length, float width, float taper, float overlap,
                  std::span<HandSegment> out);

}  // namespace kestrave
