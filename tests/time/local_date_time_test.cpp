#include "time/local_date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/time_zone.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t NS = 1'000'000'000;

// Each test picks its zone; the previous one comes back afterwards.
class LocalDateTimeTest : public ::testing::Test {
 protected:
  static void use_zone(const char* tz) { testing::ScopedTimeZone::use(tz); }

 private:
  testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(LocalDateTimeTest, TimeOfDayFormatAndTruncationInUtc) {
  use_zone("UTC");
  // 2026-12-16 09:05:07.042000001 UTC
  const auto t = LocalDateTime::from_unix_ns(1'797'411'907 * NS + 42'000'001);
  EXPECT_EQ(t.utc_offset_seconds(), 0);
  EXPECT_EQ(t.seconds_of_day(), 9 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(t.nanosecond(), 42'000'001);
  EXPECT_EQ(t.format_hms(), "09:05:07");
  EXPECT_EQ(t.time_of_day(), (TimeOfDay{9, 5, 7, 42}));
  const auto m = t.truncated_to_minute();
  EXPECT_EQ(m.format_hms(), "09:05:00");
  EXPECT_EQ(m.nanosecond(), 0);
}

// The calendar day agrees with the C library's, before and after the epoch,
// on leap days and at the local midnight of a zone east of UTC.
TEST_F(LocalDateTimeTest, DateAgreesWithTheCLibrary) {
  for (const char* zone : {"UTC", "JST-9"}) {
    use_zone(zone);
    std::vector<std::int64_t> seconds = {
        -1,           0, 951'782'400, 951'868'799, 4'107'542'400, -2'208'988'800, 1'797'411'907,
        1'797'379'199};
    for (std::int64_t s = -4'000'000'000; s < 8'000'000'000; s += 86'400 * 37 + 3'601) {
      seconds.push_back(s);
    }
    for (const std::int64_t s : seconds) {
      const std::time_t t = static_cast<std::time_t>(s);
      std::tm tm{};
      ASSERT_NE(localtime_r(&t, &tm), nullptr);
      const CalendarDate d = LocalDateTime::from_unix_ns(s * NS).date();
      EXPECT_EQ(d, (CalendarDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}))
          << zone << " " << s;
    }
  }
}

TEST_F(LocalDateTimeTest, BeforeTheEpochFloorsIntoThePreviousSecond) {
  use_zone("UTC");
  const auto t = LocalDateTime::from_unix_ns(-1);  // 1969-12-31 23:59:59.999999999
  EXPECT_EQ(t.seconds_of_day(), 86'399);
  EXPECT_EQ(t.nanosecond(), 999'999'999);
  EXPECT_EQ(t.format_hms(), "23:59:59");
  EXPECT_EQ(t.time_of_day(), (TimeOfDay{23, 59, 59, 999}));
}

TEST_F(LocalDateTimeTest, OffsetFollowsTheInstantAcrossDaylightSavingChanges) {
  use_zone("Europe/Berlin");
  struct Case {
    const char* what;
    std::int64_t start_utc_s;
    std::int32_t offset_before, offset_after;
    const char* local_after;
  };
  const Case cases[] = {
      // Spring forward at 2026-03-29 01:00 UTC: local 02:00-03:00 does not exist.
      {"gap", 1'774'744'200 /* 00:30 UTC */, 3600, 7200, "03:30:00"},
      // Fall back at 2026-10-25 01:00 UTC: local 02:00-03:00 happens twice.
      {"overlap", 1'792'888'200 /* 00:30 UTC */, 7200, 3600, "02:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = LocalDateTime::from_unix_ns(c.start_utc_s * NS);
    EXPECT_EQ(before.utc_offset_seconds(), c.offset_before);
    const auto after = before.plus(1h);
    EXPECT_EQ(after.unix_ns(), (c.start_utc_s + 3600) * NS);
    EXPECT_EQ(after.utc_offset_seconds(), c.offset_after);
    EXPECT_EQ(after.format_hms(), c.local_after);
    // Truncation and stepping back within the changed hour stay on real instants.
    EXPECT_EQ(after.truncated_to_minute().unix_ns(), after.unix_ns());
    EXPECT_EQ(after.plus(-1h), before);
  }
}

TEST_F(LocalDateTimeTest, AddingBeyondTheRangeSaturates) {
  use_zone("UTC");
  const auto t = LocalDateTime::from_unix_ns(0);
  EXPECT_EQ(t.plus(std::chrono::nanoseconds::max()).unix_ns(),
            std::chrono::nanoseconds::max().count());
  EXPECT_EQ(t.plus(-1s).plus(std::chrono::nanoseconds::min()).unix_ns(),
            std::chrono::nanoseconds::min().count());
}

}  // namespace
}  // namespace kestrave
