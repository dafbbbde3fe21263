#include <gtest/gtest.h>

#include "ntp/ntp.h"

namespace kestrave {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

WallClock::time_point at(nanoseconds since_epoch) {
  return WallClock::time_point(duration_cast<WallClock::duration>(since_epoch));
}

std::string text(int128_t v) {
  const bool negative = v < 0;
  std::string digits;
  for (int128_t u = negative ? -v : v; u != 0 || digits.empty(); u /= 10) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
  }
  return negative ? "-" + digits : digits;
}

TEST(OffsetAndDelay, FollowsFromTheFourTimestamps) {
  struct Case {
    const char* what;
    nanoseconds t1, t2, t3, t4;
    std::int64_t offset, delay;
  };
  const Case cases[] = {
      {"server ahead", 10s, 10s + 500ms, 10s + 600ms, 10s + 200ms, 450'000'000, 100'000'000},
      {"sum -3 ns truncates toward zero", 0ns, 0ns, 0ns, 3ns, -1, 3},
      {"sum +3 ns truncates toward zero", 0ns, 3ns, 0ns, 0ns, 1, 3},
      {"server behind", 100s, 95s, 95s + 1ms, 100s + 3ms, -5'001'000'000, 2'000'000},
      {"negative delay is not clamped", 10s, 10s + 50ms, 10s + 60ms, 10s + 5ms, 52'500'000,
       -5'000'000},
      {"time points before 1970", -10s, -10s + 500ms, -10s + 600ms, -10s + 200ms, 450'000'000,
       100'000'000},
  };
  for (const Case& c : cases) {
    const OffsetAndDelay r = offset_and_delay(NtpSample{at(c.t1), at(c.t2), at(c.t3), at(c.t4), 1});
    EXPECT_EQ(text(r.offset_ns), text(c.offset)) << c.what;
    EXPECT_EQ(text(r.delay_ns), text(c.delay)) << c.what;
  }
}

TEST(OffsetAndDelay, DoesNotOverflowAcrossTheWholeClockRange) {
  // Differences of two extreme 64-bit time points overflow 64 bits, not 128.
  const NtpSample s{WallClock::time_point::min(), WallClock::time_point::max(),
                    WallClock::time_point::max(), WallClock::time_point::min(), 1};
  const OffsetAndDelay r = offset_and_delay(s);
  const int128_t span =
      int128_t{
          duration_cast<nanoseconds>(WallClock::time_point::max().time_since_epoch()).count()} -
      duration_cast<nanoseconds>(WallClock::time_point::min().time_since_epoch()).count();
  EXPECT_EQ(text(r.offset_ns), text(span));
  EXPECT_EQ(text(r.delay_ns), "0");
}

}  // namespace
}  // namespace kestrave
