#include "compare/clock_tracking.h"

#include <cmath>
#include <vector>

namespace kestrave {
namespace {

constexpr std::size_t MIN_FIT_SAMPLES = 4;
constexpr double OUTLIER_SCALES = 3;

struct Line {
  double mean_t = 0, mean_y = 0, rate = 0;
  double rate_var = 0;
  double residual_scale = 0;  // the weighted residuals' standard deviation, in units of λ
  std::size_t n = 0;
  double at(double t) const { return mean_y + rate * (t - mean_t); }
};

std::optional<Line> weighted_line(const std::deque<TrackedSample>& samples,
                                  const std::vector<bool>& use) {
  double w_sum = 0, t_sum = 0, y_sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!use[i]) continue;
    const double w = 1 / (samples[i].root_distance_s * samples[i].root_distance_s);
    w_sum += w;
    t_sum += w * samples[i].at_s;
    y_sum += w * samples[i].offset_s;
    ++n;
  }
  if (n < MIN_FIT_SAMPLES) return std::nullopt;
  Line line;
  line.n = n;
  line.mean_t = t_sum / w_sum;
  line.mean_y = y_sum / w_sum;
  double stt = 0, sty = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!use[i]) continue;
    const double w = 1 / (samples[i].root_distance_s * samples[i].root_distance_s);
    const double dt = samples[i].at_s - line.mean_t;
    stt += w * dt * dt;
    sty += w * dt * (samples[i].offset_s - line.mean_y);
  }
  if (!(stt > 0)) return std::nullopt;
  line.rate = sty / stt;
  double squares = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!use[i]) continue;
    const double r = (samples[i].offset_s - line.at(samples[i].at_s)) / samples[i].root_distance_s;
    squares += r * r;
  }
  // The unit-weight variance of the residuals, with two figures taken by the line.
  const double unit_variance = squares / static_cast<double>(n - 2);
  line.residual_scale = std::sqrt(unit_variance);
  line.rate_var = unit_variance / stt;
  return line;
}

}  // namespace

std::optional<DriftEstimate> fit_drift(const std::deque<TrackedSample>& samples) {
  std::vector<bool> use(samples.size(), true);
  std::optional<Line> line = weighted_line(samples, use);
  if (!line) return std::nullopt;
  // The sample farthest off the line (a queue on the way, a server's hiccup) is
  // weighed against the line drawn without it, so that it cannot widen the scale
  // it is judged by; while it lies more than three scales off, it is dropped and
  // the next farthest looked at, leaving at least three quarters of the samples.
  for (std::size_t dropped = 0; 4 * (dropped + 1) <= samples.size(); ++dropped) {
    std::size_t worst = samples.size();
    double worst_miss = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (!use[i]) continue;
      const double miss =
          std::abs(samples[i].offset_s - line->at(samples[i].at_s)) / samples[i].root_distance_s;
      if (miss > worst_miss) worst = i, worst_miss = miss;
    }
    if (worst == samples.size()) break;
    use[worst] = false;
    const std::optional<Line> without = weighted_line(samples, use);
    if (!without) break;
    const double miss = std::abs(samples[worst].offset_s - without->at(samples[worst].at_s)) /
                        samples[worst].root_distance_s;
    if (!(miss > OUTLIER_SCALES * std::max(without->residual_scale, 1.0 / OUTLIER_SCALES))) {
      use[worst] = true;
      break;
    }
    line = without;
  }
  return DriftEstimate{line->rate, std::sqrt(line->rate_var), line->n};
}

bool ClockTracker::add(const TrackedSample& sample) {
  bool restarted = false;
  if (const std::optional<TrackedOffset> predicted = at(sample.at_s)) {
    const double miss = std::abs(sample.offset_s - predicted->offset_s);
    if (miss > SERVER_STEP_FACTOR * (predicted->bound_s + sample.root_distance_s)) {
      restart();
      restarted = true;
    }
  }
  samples_.push_back(sample);
  while (samples_.size() > TRACKING_MAX_SAMPLES ||
         samples_.front().at_s < sample.at_s - TRACKING_WINDOW_S) {
    samples_.pop_front();
  }
  drift_ = fit_drift(samples_);
  if (drift_ && !(drift_->rate_sd < FREQUENCY_TOLERANCE)) drift_.reset();
  return restarted;
}

void ClockTracker::restart() {
  samples_.clear();
  drift_.reset();
}

TrackedOffset TrackedClock::at(double at_s, double tolerance) const {
  const double since = std::max(0.0, at_s - newest.at_s);
  TrackedOffset t{newest.offset_s, newest.root_distance_s, drift};
  if (drift) {
    t.offset_s += drift->rate * since;
    t.bound_s += drift->rate_sd * since;
  } else {
    t.bound_s += tolerance * since;
  }
  return t;
}

std::optional<TrackedClock> ClockTracker::clock() const {
  if (samples_.empty()) return std::nullopt;
  return TrackedClock{samples_.back(), drift_};
}

std::optional<TrackedOffset> ClockTracker::at(double at_s) const {
  const std::optional<TrackedClock> c = clock();
  if (!c) return std::nullopt;
  return c->at(at_s);
}

}  // namespace kestrave
