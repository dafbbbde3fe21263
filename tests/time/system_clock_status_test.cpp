#include "time/system_clock_status.h"

#include <gtest/gtest.h>

#include <chrono>

#include "time/clock_precision.h"

namespace kestrave {
namespace {

TEST(SystemClockStatus, FromTheKernelsAnswer) {
  struct Case {
    const char* name;
    KernelClockAnswer answer;
    bool readable, synchronised;
    std::optional<double> max_error_s;
  };
  const Case cases[] = {
      {"synchronised", {0, false, 16'000, 250, 655360}, true, true, 0.016},
      {"leap second pending, still synchronised", {1, false, 2'000, 10, 0}, true, true, 0.002},
      {"TIME_ERROR", {5, false, 16'000'000, 16'000'000, 0}, true, false, std::nullopt},
      {"STA_UNSYNC", {0, true, 16'000'000, 16'000'000, 0}, true, false, std::nullopt},
      {"the call failed", {-1, false, 0, 0, 0}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemClockStatus s = status_from_kernel(c.answer);
    EXPECT_EQ(s.readable, c.readable);
    EXPECT_EQ(s.synchronised, c.synchronised);
    EXPECT_EQ(s.max_error_s, c.max_error_s);
  }
  // The frequency in ppm with 16 binary fraction bits: 10 ppm.
  EXPECT_EQ(status_from_kernel({0, false, 1, 1, 655360}).frequency_ppm, 10.0);
  EXPECT_EQ(status_from_kernel({0, false, 1, 250, 0}).estimated_error_s, 0.00025);
}

TEST(SystemClockStatus, FromWindowsAnswer) {
  struct Case {
    const char* name;
    WindowsClockAnswer answer;
    bool readable, synchronised;
  };
  const Case cases[] = {
      {"Windows Time steering the clock", {true, false, true, "time.windows.com"}, true, true},
      {"the service stopped", {true, true, false, "time.windows.com"}, true, false},
      {"running, but the adjustment disabled", {true, true, true, ""}, true, false},
      {"the adjustment unreadable", {false, false, true, ""}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemClockStatus s = status_from_windows(c.answer);
    EXPECT_EQ(s.readable, c.readable);
    EXPECT_EQ(s.synchronised, c.synchronised);
    EXPECT_FALSE(s.max_error_s) << "Windows claims no bound";
  }
  EXPECT_EQ(status_from_windows({true, false, true, "time.windows.com"}).source,
            "time.windows.com");
}

// Once for real: whatever this machine's time service does, the call answers.
TEST(SystemClockStatus, ThisSystemAnswers) {
  const SystemClockStatus s = read_system_clock_status();
  EXPECT_TRUE(s.readable);
  if (s.max_error_s) {
    EXPECT_GE(*s.max_error_s, 0);
  }
}

TEST(ClockPrecision, TheSmallestStepOrTheTimeWatched) {
  using namespace std::chrono_literals;
  // A clock that ticks every 100 ns, read as fast as it can be.
  WallClock::time_point wall{};
  int reads = 0;
  const auto ticking = [&] {
    if (++reads % 3 == 0) wall += 100ns;
    return wall;
  };
  MonoClock::time_point mono{};
  const auto monotonic = [&] { return mono += 1ns; };
  EXPECT_EQ(measure_clock_precision_s(ticking, monotonic, 8, 1s), 1e-7);
  // A clock that never moves within the budget: the time watched.
  const auto stuck = [] { return WallClock::time_point{}; };
  mono = {};
  const double watched = measure_clock_precision_s(stuck, monotonic, 8, 1000ns);
  EXPECT_GE(watched, 1e-6);
  EXPECT_LT(watched, 1.1e-6);
  // This machine's clock reads finer than a millisecond.
  EXPECT_GT(wall_clock_precision_s(), 0);
  EXPECT_LT(wall_clock_precision_s(), 1e-3);
}

}  // namespace
}  // namespace kestrave
