#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "compare/comparison_types.h"
#include "compare/time_of_day.h"
#include "ntp/query_failure.h"
#include "support/time_zone.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

ServerResult success(const std::string& label, double offset_s, double delay_s = 0.01) {
  return {label, "host", ComparisonSample{offset_s, delay_s, 1}};
}
ServerResult failure(const std::string& label) {
  return {label, "host", Error("recv").with_kind(QueryFailure::TimedOut)};
}

TEST(ComparisonHistoryTest, SuccessAndFailureTransitions) {
  HistoryMap h{{"1.A", {}}};
  apply_server_result(h, failure("1.A"));
  EXPECT_FALSE(h["1.A"].last);
  EXPECT_TRUE(h["1.A"].samples.empty());
  // Why, and the same in the few words under the card's "LOST".
  EXPECT_EQ(h["1.A"].failure, "time-out");
  EXPECT_EQ(h["1.A"].failure_short, "no reply");

  apply_server_result(h, success("1.A", 0.5));
  apply_server_result(h, success("1.A", 0.25));
  ASSERT_TRUE(h["1.A"].last);
  EXPECT_EQ(h["1.A"].last->offset_s, 0.25);
  EXPECT_EQ(h["1.A"].samples.size(), 2u);

  apply_server_result(h, failure("1.A"));  // last goes, samples stay
  EXPECT_FALSE(h["1.A"].last);
  EXPECT_EQ(h["1.A"].samples.size(), 2u);

  apply_server_result(h, success("1.A", 0.125));
  EXPECT_TRUE(h["1.A"].failure.empty());
  EXPECT_TRUE(h["1.A"].failure_short.empty());
  EXPECT_EQ(h["1.A"].last->offset_s, 0.125);
  EXPECT_EQ(h["1.A"].samples.back().offset_s, 0.125);
  EXPECT_EQ(h["1.A"].samples.size(), 3u);

  apply_server_result(h, success("unknown", 1.0));  // ignored, nothing added
  EXPECT_EQ(h.size(), 1u);
}

TEST(ComparisonHistoryTest, TheOldestSampleDropsBeyondTheLimit) {
  HistoryMap h{{"S", {}}};
  for (int i = 0; i < 301; ++i) apply_server_result(h, success("S", i));
  ASSERT_EQ(h["S"].samples.size(), 300u);
  EXPECT_EQ(h["S"].samples.front().offset_s, 1.0);
  EXPECT_EQ(h["S"].samples.back().offset_s, 300.0);
}

TEST(ComparisonHistoryTest, NonFiniteSamplesBecomeLastButLeaveTheHistory) {
  HistoryMap h{{"S", {}}};
  for (int i = 0; i < 300; ++i) apply_server_result(h, success("S", i));
  apply_server_result(h, success("S", std::nan(""), 0.01));
  ASSERT_TRUE(h["S"].last);
  EXPECT_TRUE(std::isnan(h["S"].last->offset_s));
  // Appended, the oldest dropped, then removed again: 299 finite samples remain.
  ASSERT_EQ(h["S"].samples.size(), 299u);
  EXPECT_EQ(h["S"].samples.front().offset_s, 1.0);
  apply_server_result(h, success("S", 1.0, std::numeric_limits<double>::infinity()));
  EXPECT_EQ(h["S"].samples.size(), 299u);  // below the limit: only the new one goes
  for (const auto& s : h["S"].samples) EXPECT_TRUE(std::isfinite(s.offset_s));
}

class TimeOfDayTest : public ::testing::Test {
 private:
  testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(TimeOfDayTest, FormatsHoursToTruncatedMilliseconds) {
  constexpr std::int64_t midnight = 1'797'379'200LL * 1'000'000'000;  // 2026-12-16 00:00 UTC
  EXPECT_EQ(format_time_of_day(LocalDateTime::from_unix_ns(midnight + 500'000'000)),
            "00:00:00.500");
  EXPECT_EQ(format_time_of_day(LocalDateTime::from_unix_ns(midnight + 32'703'042'999'999)),
            "09:05:03.042");
  EXPECT_EQ(format_time_of_day(LocalDateTime::from_unix_ns(midnight - 1)), "23:59:59.999");
}

TEST_F(TimeOfDayTest, ServerTimeRoundsTheOffsetToMicroseconds) {
  const auto now = LocalDateTime::from_unix_ns(1'797'379'200LL * 1'000'000'000);
  struct Case {
    double offset_s;
    std::int64_t expected_shift_ns;
  };
  const Case cases[] = {
      {0.0123456, 12'346'000}, {-0.0123456, -12'346'000},
      {0.0000005, 1'000},      {-0.0000005, -1'000},
      {0.0000004, 0},          {std::nan(""), 0},
      {5.0, 5'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_s);
    EXPECT_EQ(server_time_at(now, c.offset_s).unix_ns() - now.unix_ns(), c.expected_shift_ns);
  }
  // Beyond the range: saturates instead of wrapping.
  EXPECT_EQ(server_time_at(now, 1e300).unix_ns(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(server_time_at(now, -std::numeric_limits<double>::infinity()).unix_ns(),
            std::numeric_limits<std::int64_t>::min());
}

TEST(FormatTest, ThreeDecimalsWithTheSignOfNegativeZeroKept) {
  EXPECT_EQ(format_fixed3(-0.0123456 * 1000), "-12.346");
  EXPECT_EQ(format_fixed3(0.0251 * 1000), "25.100");
  EXPECT_EQ(format_fixed3(-0.0000001 * 1000), "-0.000");
  EXPECT_EQ(format_fixed3(0.0), "0.000");
  EXPECT_EQ(format_fixed3(5000.0004), "5000.000");
}

}  // namespace
}  // namespace kestrave
