#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kestrave {

struct ComparisonSample;

// One server's figures over the current run. Every figure of the samples is
// empty until there is a sample to make it from (jitter needs two).
struct ServerFigures {
  std::uint64_t answered = 0;
  std::uint64_t failed = 0;
  std::optional<double> loss_percent;  // empty before the first result
  std::optional<double> median_offset_s;
  std::optional<double> jitter_s;  // standard deviation of the offsets
  std::optional<double> min_delay_s;
  std::optional<double> median_delay_s;
  std::optional<double> max_delay_s;
  std::optional<std::uint8_t> last_stratum;
  std::optional<bool> last_authenticated;  // by NTS
};

// Keeps one server's figures as results arrive, without going over the whole
// run again: counts, extremes and the offsets' mean and spread are running
// values over the run; the medians are those of the last `window` samples.
class ServerStats {
 public:
  explicit ServerStats(std::size_t window);

  void add_sample(const ComparisonSample& sample);
  void add_failure();
  void reset();

  const ServerFigures& figures() const { return figures_; }

 private:
  void update_loss();

  std::size_t window_;
  ServerFigures figures_;
  std::deque<double> offsets_;  // the last `window_` samples, oldest first
  std::deque<double> delays_;
  std::vector<double> scratch_;  // reused for the medians
  std::uint64_t spread_count_ = 0;
  double mean_ = 0;  // running mean and sum of squared deviations (Welford)
  double m2_ = 0;
};

}  // namespace kestrave
