#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace kestrave {

// RFC 5905's frequency tolerance Φ: how fast a clock that a time service keeps
// in step may be assumed to wander, 15 ppm.
inline constexpr double FREQUENCY_TOLERANCE = 15e-6;
// How fast a clock that nothing keeps in step may run off: the largest
// frequency error NTP and the Linux kernel correct (MAXFREQ), 500 ppm. A
// computer without a time service easily runs 20 to 200 ppm off, beyond Φ.
inline constexpr double UNDISCIPLINED_TOLERANCE = 500e-6;
// The samples a drift estimate rests on: those of the last six hours, at most 64.
inline constexpr double TRACKING_WINDOW_S = 6 * 3600;
inline constexpr std::size_t TRACKING_MAX_SAMPLES = 64;
// A sample this many times its own bound plus the prediction's away from the
// line is a step of the server's clock, not noise: the estimate starts over.
inline constexpr double SERVER_STEP_FACTOR = 5;

// One filtered measurement of how far a server's clock is from this computer's,
// at a moment of this computer's monotonic clock (seconds on any fixed origin).
struct TrackedSample {
  double at_s = 0;
  double offset_s = 0;         // positive when the server is ahead
  double root_distance_s = 0;  // λ: how far from the truth the offset may be
};

// How fast the offset changes: this computer's frequency error against the
// server's, from a weighted least-squares line through the samples.
struct DriftEstimate {
  double rate = 0;     // seconds of offset a second; positive when this clock runs slow
  double rate_sd = 0;  // the rate's standard uncertainty
  std::size_t samples = 0;
};

// The least-squares line of offset over time with weights 1/λ² (RFC 5905's λ
// as each sample's scale), its uncertainty from the weighted residuals, after
// dropping once the samples more than three scales off the first line. Empty
// with fewer than four samples or no spread in time.
std::optional<DriftEstimate> fit_drift(const std::deque<TrackedSample>& samples);

// Where the clock stands at one moment: the offset to add to this computer's
// clock and how far from the truth it may be.
struct TrackedOffset {
  double offset_s = 0;
  double bound_s = 0;
  std::optional<DriftEstimate> drift{};  // set once it is known well enough to use
};

// What the moment asked about needs of a tracker: its newest sample and the
// drift, when known well enough to use.
struct TrackedClock {
  TrackedSample newest{};
  std::optional<DriftEstimate> drift{};

  // The newest sample's offset moved on by the drift since it was taken, its λ
  // grown by the drift's uncertainty for as long, or without a drift by
  // `tolerance`: Φ for a clock a time service keeps in step, more for one that
  // nothing does.
  TrackedOffset at(double at_s, double tolerance = FREQUENCY_TOLERANCE) const;
};

// A server's offset followed over time: the newest sample moved on by the drift
// since it was taken. Its bound is the sample's λ plus the drift's uncertainty
// times the time since, or a tolerance (Φ) times it while no drift is known well
// enough (an estimate counts once its uncertainty is under Φ). Pure: fed
// samples, asked at given moments.
class ClockTracker {
 public:
  // Takes a sample newer than any before. A new server, or a step of this
  // computer's clock, calls `restart` first; a step of the server's clock (the
  // sample far outside the prediction's bound) restarts the estimate itself.
  // Returns whether it restarted.
  bool add(const TrackedSample& sample);
  void restart();

  // Empty before the first sample.
  std::optional<TrackedClock> clock() const;
  std::optional<TrackedOffset> at(double at_s) const;

  const std::deque<TrackedSample>& samples() const { return samples_; }

 private:
  std::deque<TrackedSample> samples_;
  std::optional<DriftEstimate> drift_;  // only one good enough to use
};

}  // namespace kestrave
