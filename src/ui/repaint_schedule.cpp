/*
 * Keeps one earliest deadline for timed requests and a count of frames owed to events; due and
 * wait_time read both, and start_frame uses them up.
 */
#include "ui/repaint_schedule.h"

#include <algorithm>

namespace kestrave::ui {

void RepaintSchedule::request_after(Clock::duration delay, Clock::time_point now) {
  request_at(now + std::max(delay, Clock::duration::zero()));
}

void RepaintSchedule::request_at(Clock::time_point when) {
  if (!deadline_ || when < *deadline_) deadline_ = when;
}

bool RepaintSchedule::due(Clock::time_point now) const {
  const bool asked = event_frames_ > 0 || (deadline_ && *deadline_ <= now);
  return asked && (!last_start_ || now >= *last_start_ + least_interval_);
}

std::optional<RepaintSchedule::Clock::duration> RepaintSchedule::wait_time(
    Clock::time_point now) const {
  if (due(now)) return Clock::duration::zero();
  if (event_frames_ == 0 && !deadline_) return std::nullopt;
  Clock::time_point at = event_frames_ > 0 ? now : *deadline_;
  // With a 16 ms interval, a frame started at 100 ms and an event noted at 105 ms, the wait is 116
  // - 105 = 11 ms.
  if (last_start_) at = std::max(at, *last_start_ + least_interval_);
  return std::max(at - now, Clock::duration::zero());
}

void RepaintSchedule::start_frame(Clock::time_point now) {
  last_start_ = now;
  if (event_frames_ > 0) --event_frames_;
  if (deadline_ && *deadline_ <= now) deadline_.reset();
}

}  // namespace kestrave::ui
