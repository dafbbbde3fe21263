#include "compare/clock_tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kestrave {
namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();

// A server `rate` ahead more every second (this computer's clock slow by that
// much), asked every `interval` seconds, each reply `noise` off at most.
struct Drifting {
  double start = 0.004;
  double rate = 0;
  double lambda = 0.001;
  double noise = 0;
  double truth(double t) const { return start + rate * t; }
};

std::vector<TrackedSample> samples_of(const Drifting& d, double interval, int count,
                                      unsigned seed = 30) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-d.noise, d.noise);
  std::vector<TrackedSample> out;
  for (int i = 0; i < count; ++i) {
    const double t = interval * i;
    out.push_back({t, d.truth(t) + (d.noise > 0 ? noise(random) : 0), d.lambda});
  }
  return out;
}

TEST(DriftFit, FindsTheRateOfANoiselessLine) {
  std::deque<TrackedSample> samples;
  for (const TrackedSample& s : samples_of({.rate = -20e-6}, 600, 6)) samples.push_back(s);
  const std::optional<DriftEstimate> d = fit_drift(samples);
  ASSERT_TRUE(d);
  // A few sums of offsets near 4 ms over times up to 3000 s.
  EXPECT_NEAR(d->rate, -20e-6, 64 * EPS * 0.01 / 600);
  EXPECT_NEAR(d->rate_sd, 0, 64 * EPS * 0.01 / 600);
  EXPECT_EQ(d->samples, 6u);
  // Too few samples, or all at one moment: nothing to say.
  samples.resize(3);
  EXPECT_FALSE(fit_drift(samples));
  const std::deque<TrackedSample> same_time(5, TrackedSample{10, 0.001, 0.001});
  EXPECT_FALSE(fit_drift(same_time));
}

TEST(DriftFit, DropsASampleFarOffTheLine) {
  std::deque<TrackedSample> samples;
  for (const TrackedSample& s : samples_of({.rate = 10e-6}, 600, 8)) samples.push_back(s);
  samples[4].offset_s += 0.008;  // a reply held in a queue on the way out
  const std::optional<DriftEstimate> d = fit_drift(samples);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->samples, 7u);
  EXPECT_NEAR(d->rate, 10e-6, 1e-12);
}

// At every moment between and at synchronisations, the truth lies within the
// bound of what the tracker shows: from the start for a clock within the
// tolerance asked for, once its drift is known for one beyond it. The bound then stays
// near the samples' own λ.
TEST(ClockTracker, TheTruthLiesWithinTheBound) {
  struct Case {
    const char* name;
    Drifting server;
    double interval;
  };
  const Case cases[] = {
      {"10 ppm slow, no noise", {.rate = 10e-6}, 600},
      {"20 ppm fast, no noise", {.rate = -20e-6}, 600},
      {"50 ppm slow, 0.5 ms of noise", {.rate = 50e-6, .lambda = 0.0015, .noise = 0.0005}, 600},
      {"200 ppm fast, 0.2 ms of noise", {.rate = -200e-6, .noise = 0.0002}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool within_tolerance = std::abs(c.server.rate) <= FREQUENCY_TOLERANCE;
    ClockTracker tracker;
    EXPECT_FALSE(tracker.at(0));
    const std::vector<TrackedSample> samples = samples_of(c.server, c.interval, 40);
    double worst_bound_with_drift = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_FALSE(tracker.add(samples[i])) << "no step at sample " << i;
      for (const double part : {0.0, 0.25, 0.5, 0.999}) {
        const double t = samples[i].at_s + part * c.interval;
        const TrackedOffset shown = *tracker.at(t);
        // A clock that nothing keeps in step is held to a wider tolerance: its
        // truth lies within that bound from the first sample.
        const TrackedOffset wide = tracker.clock()->at(t, UNDISCIPLINED_TOLERANCE);
        EXPECT_LE(std::abs(wide.offset_s - c.server.truth(t)), wide.bound_s)
            << "sample " << i << " + " << part;
        if (!shown.drift && !within_tolerance) continue;
        EXPECT_LE(std::abs(shown.offset_s - c.server.truth(t)), shown.bound_s)
            << "sample " << i << " + " << part;
        if (shown.drift) worst_bound_with_drift = std::max(worst_bound_with_drift, shown.bound_s);
      }
    }
    const std::optional<DriftEstimate> drift = tracker.at(0)->drift;
    ASSERT_TRUE(drift);
    EXPECT_NEAR(drift->rate, c.server.rate, 3 * drift->rate_sd + 1e-12);
    // Within the sample's λ and a little more: far below what Φ alone allows.
    EXPECT_LT(worst_bound_with_drift, c.server.lambda + 0.5 * FREQUENCY_TOLERANCE * c.interval);
  }
}

TEST(ClockTracker, WithoutADriftTheBoundGrowsByTheTolerance) {
  ClockTracker tracker;
  tracker.add({100, 0.002, 0.001});
  const TrackedOffset later = *tracker.at(700);
  EXPECT_EQ(later.offset_s, 0.002);
  EXPECT_NEAR(later.bound_s, 0.001 + FREQUENCY_TOLERANCE * 600, 4 * EPS * 0.01);
  EXPECT_FALSE(later.drift);
  // Asked before the sample: no time has passed since it.
  EXPECT_EQ(tracker.at(50)->bound_s, 0.001);
}

TEST(ClockTracker, AServerStepStartsTheEstimateOver) {
  ClockTracker tracker;
  const Drifting server{.rate = 30e-6};
  const std::vector<TrackedSample> before = samples_of(server, 600, 10);
  for (const TrackedSample& s : before) tracker.add(s);
  ASSERT_TRUE(tracker.at(6000)->drift);
  // The server's clock steps 50 ms: far outside the bound, not drift.
  const double t = before.back().at_s + 600;
  EXPECT_TRUE(tracker.add({t, server.truth(t) + 0.050, 0.001}));
  const TrackedOffset after = *tracker.at(t + 300);
  EXPECT_FALSE(after.drift) << "no drift from across the step";
  EXPECT_EQ(tracker.samples().size(), 1u);
  EXPECT_NEAR(after.offset_s, server.truth(t) + 0.050, 1e-15);
  // A jump within the bound is noise: no restart.
  ClockTracker calm;
  for (const TrackedSample& s : before) calm.add(s);
  EXPECT_FALSE(calm.add({t, server.truth(t) + 0.002, 0.001}));
}

TEST(ClockTracker, KeepsSixHoursOfSamples) {
  ClockTracker tracker;
  for (const TrackedSample& s : samples_of({.rate = 1e-6}, 600, 50)) tracker.add(s);
  EXPECT_EQ(tracker.samples().size(), 37u);  // 0, 600, … 21600 s before the newest
  EXPECT_EQ(tracker.samples().front().at_s, 49 * 600.0 - TRACKING_WINDOW_S);
  ClockTracker often;
  for (const TrackedSample& s : samples_of({.rate = 1e-6}, 16, 100)) often.add(s);
  EXPECT_EQ(often.samples().size(), TRACKING_MAX_SAMPLES);
}

}  // namespace
}  // namespace kestrave
