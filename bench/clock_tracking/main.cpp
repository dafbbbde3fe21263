// The clock page's error over an hour of simulated time: a server whose clock
// gains 50 ppm on this computer's, each reply 0.5 ms off at most and 1 to 3 ms of
// round trip, synchronised as the page does (bursts of four replies 2 s apart). Prints, for every
// second of the hour, the largest distance of the shown offset from the truth, for the offset of
// the newest reply held fixed between synchronisations (the clock before it tracked the drift) and
// for the tracking; whether the truth stayed within the bound shown; and how far the drift estimate
// ended from the truth.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "compare/clock_filter.h"
#include "milli_clock/server_track.h"
#include "milli_clock/sync_plan.h"

namespace {

using namespace kestrave;
using namespace std::chrono_literals;

constexpr double RATE = 50e-6;
constexpr double NOISE_S = 0.0005;
constexpr double HOUR_S = 3600;
const WallClock::time_point T0 = WallClock::time_point(1'800'000'000s);

double truth(double t) {
  return 0.004 + RATE * t;
}

}  // namespace

int main() {
  std::mt19937 random(50);
  std::uniform_real_distribution<double> noise(-NOISE_S, NOISE_S);
  std::uniform_real_distribution<double> delay(0.001, 0.003);
  ServerTrack track;
  std::optional<double> fixed_offset;  // the newest reply's, held
  double worst_fixed = 0, worst_tracked = 0, worst_excess_over_lambda = 0;
  int outside_bound = 0, moments = 0, queries = 0;
  // The page's own plan, on simulated time.
  SyncPlan plan({false}, 0, DEFAULT_SYNC_INTERVAL_SECS, SyncTiming{});
  const SyncPlan::TimePoint start{};
  const auto seconds = [&](SyncPlan::TimePoint p) {
    return std::chrono::duration<double>(p - start).count();
  };
  SyncPlan::Step step = plan.on(SyncStarted{}, start);
  step = plan.on(SyncWaitEnded{}, start);
  double t = 0;
  while (t <= HOUR_S) {
    if (step.sync) {
      ComparisonSample s{
          .offset_s = truth(t) + noise(random), .delay_s = delay(random), .stratum = 2};
      s.server.precision = -20;
      s.server.root_dispersion_s = 0.0002;
      s.received =
          T0 + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(t));
      s.server_transmit = s.received;
      s.server.reference_time = s.received - 16s;
      track.add(s, t);
      fixed_offset = s.offset_s;
      ++queries;
      const SyncPlan::TimePoint now = start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::duration<double>(t));
      step = plan.on(SyncFinished{.drift_known = track.clock()->drift.has_value()}, now);
    }
    // Every half second up to the next synchronisation.
    const double until = seconds(step.wait_until);
    for (; t < until && t <= HOUR_S; t += 0.5) {
      const TrackedOffset shown = track.clock()->at(t);
      const double error = std::abs(shown.offset_s - truth(t));
      worst_fixed = std::max(worst_fixed, std::abs(*fixed_offset - truth(t)));
      worst_tracked = std::max(worst_tracked, error);
      if (shown.drift) {
        worst_excess_over_lambda =
            std::max(worst_excess_over_lambda, error - track.clock()->newest.root_distance_s);
      }
      if (error > shown.bound_s) ++outside_bound;
      ++moments;
    }
    t = std::max(t, until);
    step = plan.on(SyncWaitEnded{}, step.wait_until);
  }
  const std::optional<DriftEstimate> drift = track.clock()->drift;
  std::printf("%d queries in bursts of four, 64 s apart until the drift was known, then 600 s\n",
              queries);
  std::printf("largest |shown - true| over the hour: fixed offset %.3f ms, tracked %.3f ms\n",
              worst_fixed * 1e3, worst_tracked * 1e3);
  std::printf(
      "once the drift was known, the error exceeded the pick's lambda by at most %.3f ms "
      "(aim: 1 ms)\n",
      std::max(0.0, worst_excess_over_lambda) * 1e3);
  std::printf(
      "truth outside the shown bound at %d of %d moments (before a drift is known the bound "
      "grows by 15 ppm while the clock runs 50 ppm off)\n",
      outside_bound, moments);
  if (drift) {
    std::printf("drift estimate %.3f ppm +- %.3f (truth %.1f ppm): off by %.3f ppm\n",
                drift->rate * 1e6, drift->rate_sd * 1e6, RATE * 1e6,
                std::abs(drift->rate - RATE) * 1e6);
  }
  std::printf("clock_tracking: fixed %.3f ms, tracked %.3f ms, drift error %.3f ppm\n",
              worst_fixed * 1e3, worst_tracked * 1e3,
              drift ? std::abs(drift->rate - RATE) * 1e6 : NAN);
  return 0;
}
