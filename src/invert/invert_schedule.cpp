#include "invert/invert_schedule.h"

#include <algorithm>
#include <cmath>

namespace kestrave {

using namespace std::chrono_literals;

MonoClock::time_point next_invert_boundary(const LocalDateTime& local, MonoClock::time_point mono) {
  const TimeOfDay now = local.time_of_day();
  const std::int32_t r = now.minute % 10;
  std::chrono::seconds add{0};
  if (r != 0) {
    add = std::chrono::seconds((10 - r) * 60);
  } else if (!(now.second == 0 && now.millisecond == 0)) {
    add = 600s;
  }
  // Working on instants keeps this well-defined across daylight-saving changes: the
  // truncation removes the local seconds of whatever minute the target lands in.
  const LocalDateTime target = local.plus(add).truncated_to_minute();
  const std::int64_t delta = std::max<std::int64_t>(0, target.unix_ns() - local.unix_ns());
  return mono + std::chrono::nanoseconds(delta);
}

std::optional<std::uint8_t> invert_veil_alpha(std::chrono::nanoseconds elapsed,
                                              std::chrono::nanoseconds fade) {
  if (elapsed >= fade) return std::nullopt;
  const auto ease = [](float t) {
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(2.0f - 2.0f * t, 3.0f) / 2.0f;
  };
  const auto e = static_cast<float>(std::chrono::floor<std::chrono::milliseconds>(elapsed).count());
  const auto T = static_cast<float>(std::chrono::floor<std::chrono::milliseconds>(fade).count());
  float a;
  if (e < 300.0f) {
    a = ease(e / 300.0f);
  } else if (e < 500.0f) {
    a = 1.0f;
  } else {
    a = T > e ? ease((T - e) / (T - 500.0f)) : 0.0f;
  }
  return static_cast<std::uint8_t>(std::clamp(std::round(a * 120.0f), 0.0f, 255.0f));
}

InvertSchedule::Outcome InvertSchedule::advance(MonoClock::time_point now,
                                                const LocalDateTime& local_now) {
  Outcome out;
  if (!enabled) return out;
  if (!transition_start) {
    if (!next_check) {
      next_check = next_invert_boundary(local_now, now);
      out.repaint = 200ms;
    } else if (now < *next_check) {
      out.repaint = std::min<std::chrono::nanoseconds>(*next_check - now, 500ms);
    } else {
      transition_start = now;
      toggled = false;
      out.repaint = 0ns;
    }
    return out;
  }
  const auto elapsed = std::max<std::chrono::nanoseconds>(now - *transition_start, 0ns);
  bool flipped = toggled;
  if (!flipped && elapsed >= fade_duration / 2) {
    out.flip = true;
    flipped = true;
  }
  if (elapsed >= fade_duration) {
    transition_start.reset();
    next_check = next_invert_boundary(local_now, now);
    out.repaint = 0ns;
  } else {
    toggled = flipped;
    out.repaint = 16ms;
  }
  return out;
}

void InvertSchedule::switch_on(MonoClock::time_point now, const LocalDateTime& local_now) {
  enabled = true;
  next_check = next_invert_boundary(local_now, now);
}

void InvertSchedule::switch_off() {
  enabled = false;
  transition_start.reset();
  next_check.reset();
}

}  // namespace kestrave
