#include "ntp/exchange_times.h"

#include <gtest/gtest.h>

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

const WallClock::time_point T1 = WallClock::time_point{} + 1'797'411'907s;
constexpr nanoseconds TIMEOUT = 3s;

TEST(ExchangeTimes, AStepOfTheWallClockOrAnOverlongExchangeIsNoSample) {
  struct Case {
    const char* what;
    nanoseconds wall;         // t4 − t1 by the wall clock
    nanoseconds least, most;  // the monotonic bracket of the two reads
    bool sample;
  };
  const Case cases[] = {
      {"wall and monotonic agree", 40us, 39us, 45us, true},
      {"a preempted thread widens the bracket", 40us, 1us, 2s, true},
      {"a millisecond below the bracket", 40us, 1040us, 1100us, true},
      {"a millisecond above the bracket", 1200us, 100us, 200us, true},
      {"stepped forward", 17s, 20ms, 20ms + 30us, false},
      {"stepped back", -17s, 20ms, 20ms + 30us, false},
      {"stepped back by less than the exchange", 5ms, 20ms, 20ms + 30us, false},
      {"stepped forward by just over a millisecond", 1201us, 100us, 200us, false},
      {"the whole time-out", 3s, 3s, 3s, true},
      {"longer than the time-out", 3001ms, 3001ms, 3001ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Status s = check_exchange_times(
        {.sent = T1, .received = T1 + c.wall, .monotonic_least = c.least, .monotonic_most = c.most},
        TIMEOUT);
    EXPECT_EQ(s.ok(), c.sample);
    if (!s.ok()) {
      EXPECT_EQ(s.error().message(), "local clock stepped during the exchange");
    }
  }
}

}  // namespace
}  // namespace kestrave
