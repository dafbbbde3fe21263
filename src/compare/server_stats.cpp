#include "compare/server_stats.h"

#include <algorithm>
#include <cmath>

#include "compare/comparison_types.h"

namespace kestrave {
namespace {

// The median of `values`, reordering `scratch`.
double median(const std::deque<double>& values, std::vector<double>& scratch) {
  scratch.assign(values.begin(), values.end());
  const std::size_t mid = scratch.size() / 2;
  std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid),
                   scratch.end());
  const double upper = scratch[mid];
  if (scratch.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid));
  return lower + (upper - lower) / 2;
}

void push_bounded(std::deque<double>& values, double value, std::size_t limit) {
  values.push_back(value);
  while (values.size() > limit) values.pop_front();
}

}  // namespace

ServerStats::ServerStats(std::size_t window) : window_(std::max<std::size_t>(window, 1)) {}

void ServerStats::add_sample(const ComparisonSample& sample) {
  ++figures_.answered;
  update_loss();
  figures_.last_stratum = sample.stratum;
  figures_.last_authenticated = sample.authenticated;
  // A sample that is not finite counts as answered but would poison every figure.
  if (!std::isfinite(sample.offset_s) || !std::isfinite(sample.delay_s)) return;

  ++spread_count_;
  const double delta = sample.offset_s - mean_;
  mean_ += delta / static_cast<double>(spread_count_);
  m2_ += delta * (sample.offset_s - mean_);
  if (spread_count_ >= 2)
    figures_.jitter_s = std::sqrt(m2_ / static_cast<double>(spread_count_ - 1));

  figures_.min_delay_s = std::min(figures_.min_delay_s.value_or(sample.delay_s), sample.delay_s);
  figures_.max_delay_s = std::max(figures_.max_delay_s.value_or(sample.delay_s), sample.delay_s);
  push_bounded(offsets_, sample.offset_s, window_);
  push_bounded(delays_, sample.delay_s, window_);
  figures_.median_offset_s = median(offsets_, scratch_);
  figures_.median_delay_s = median(delays_, scratch_);
}

void ServerStats::add_failure() {
  ++figures_.failed;
  update_loss();
}

void ServerStats::reset() {
  figures_ = {};
  offsets_.clear();
  delays_.clear();
  spread_count_ = 0;
  mean_ = 0;
  m2_ = 0;
}

void ServerStats::update_loss() {
  const std::uint64_t total = figures_.answered + figures_.failed;
  figures_.loss_percent = 100.0 * static_cast<double>(figures_.failed) / static_cast<double>(total);
}

}  // namespace kestrave
