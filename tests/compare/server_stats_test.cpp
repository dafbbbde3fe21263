#include "compare/server_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "compare/comparison_types.h"

namespace kestrave {
namespace {

ComparisonSample sample(double offset_ms, double delay_ms, std::uint8_t stratum = 2) {
  return {offset_ms / 1000, delay_ms / 1000, stratum};
}

TEST(ServerStats, FiguresOfAFewResults) {
  ServerStats s(300);
  EXPECT_FALSE(s.figures().loss_percent);
  EXPECT_FALSE(s.figures().median_offset_s);
  s.add_sample(sample(1, 10, 3));
  EXPECT_FALSE(s.figures().jitter_s) << "one offset has no spread";
  s.add_sample(sample(2, 30));
  s.add_failure();
  s.add_sample(sample(3, 20));
  s.add_sample(sample(4, 40, 1));
  const ServerFigures& f = s.figures();
  EXPECT_EQ(f.answered, 4u);
  EXPECT_EQ(f.failed, 1u);
  EXPECT_DOUBLE_EQ(*f.loss_percent, 20.0);
  EXPECT_DOUBLE_EQ(*f.median_offset_s, 0.0025);
  // Sample standard deviation of 1, 2, 3, 4 ms: sqrt(5/3) ms.
  EXPECT_NEAR(*f.jitter_s, std::sqrt(5.0 / 3.0) / 1000, 1e-15);
  EXPECT_DOUBLE_EQ(*f.min_delay_s, 0.010);
  EXPECT_DOUBLE_EQ(*f.median_delay_s, 0.025);
  EXPECT_DOUBLE_EQ(*f.max_delay_s, 0.040);
  EXPECT_EQ(f.last_stratum, 1);

  s.reset();
  EXPECT_EQ(s.figures().answered, 0u);
  EXPECT_FALSE(s.figures().median_delay_s);
  s.add_failure();
  EXPECT_DOUBLE_EQ(*s.figures().loss_percent, 100.0);
  EXPECT_FALSE(s.figures().min_delay_s);
}

TEST(ServerStats, SamplesThatAreNotFiniteCountButLeaveTheFiguresAlone) {
  ServerStats s(300);
  s.add_sample(sample(1, 10));
  s.add_sample(sample(std::nan(""), 10, 4));
  s.add_sample(sample(1, std::numeric_limits<double>::infinity()));
  EXPECT_EQ(s.figures().answered, 3u);
  EXPECT_DOUBLE_EQ(*s.figures().max_delay_s, 0.010);
  EXPECT_FALSE(s.figures().jitter_s);
  EXPECT_EQ(s.figures().last_stratum, 2);
}

// The running figures agree with figures computed from scratch over the same
// results: medians over the last `window` samples, the rest over the whole run.
TEST(ServerStats, RunningFiguresMatchARecount) {
  std::mt19937 random(11);
  std::normal_distribution<double> offset(0.012, 0.001);
  std::uniform_real_distribution<double> delay(0.001, 0.050);
  constexpr std::size_t WINDOW = 300;
  ServerStats s(WINDOW);
  std::vector<double> offsets, delays;
  for (int i = 0; i < 1001; ++i) {
    offsets.push_back(offset(random));
    delays.push_back(delay(random));
    s.add_sample({offsets.back(), delays.back(), 2});
  }
  const auto median_of_last = [&](std::vector<double> v) {
    v.erase(v.begin(), v.end() - WINDOW);
    std::sort(v.begin(), v.end());
    return (v[WINDOW / 2 - 1] + v[WINDOW / 2]) / 2;
  };
  double mean = 0;
  for (double o : offsets) mean += o / static_cast<double>(offsets.size());
  double squares = 0;
  for (double o : offsets) squares += (o - mean) * (o - mean);
  const double sd = std::sqrt(squares / static_cast<double>(offsets.size() - 1));

  const ServerFigures& f = s.figures();
  EXPECT_DOUBLE_EQ(*f.median_offset_s, median_of_last(offsets));
  EXPECT_DOUBLE_EQ(*f.median_delay_s, median_of_last(delays));
  EXPECT_EQ(*f.min_delay_s, *std::min_element(delays.begin(), delays.end()));
  EXPECT_EQ(*f.max_delay_s, *std::max_element(delays.begin(), delays.end()));
  // Two ways of summing a thousand squares differ by rounding only: a few ulps
  // per step, far below a relative 1e-9.
  EXPECT_NEAR(*f.jitter_s, sd, sd * 1e-9);
}

}  // namespace
}  // namespace kestrave
