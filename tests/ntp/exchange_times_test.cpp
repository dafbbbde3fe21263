#include "ntp/exchange_times.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

const WallClock::time_point kT1 = WallClock::time_point{} + 1'797'411'907s;
constexpr nanoseconds kTimeout = 3s;

TEST(ReceiveTime, TakesTheArrivalStampOnlyWhenTheWallClockKeptPaceWithTheMonotonicOne) {
  struct Case {
    const char* what;
    nanoseconds wall;                  // read after the receive, from t1
    std::optional<nanoseconds> stamp;  // the system's arrival stamp, from t1
    nanoseconds least, most;           // monotonic bracket of the two reads
    std::optional<nanoseconds> t4;     // empty: the exchange fails
  };
  const Case cases[] = {
      {"user-space read", 40us, std::nullopt, 39us, 45us, 40us},
      {"arrival stamp", 40us, 12us, 39us, 45us, 12us},
      {"stamp after the read is not believed", 40us, 41us, 39us, 45us, 40us},
      {"stamp before t1 is not believed", 40us, -1us, 39us, 45us, 40us},
      {"a preempted thread widens the bracket", 40us, 12us, 1us, 2s, 12us},
      {"within a millisecond of the bracket", 40us, std::nullopt, 1040us, 1100us, 40us},
      {"stepped forward", 17s, 17s, 20ms, 20ms + 30us, std::nullopt},
      {"stepped back", -17s, std::nullopt, 20ms, 20ms + 30us, std::nullopt},
      {"stepped back by less than the exchange", 5ms, 4ms, 20ms, 20ms + 30us, std::nullopt},
      {"stepped forward by just over a millisecond", 1200us, std::nullopt, 100us, 150us,
       std::nullopt},
      {"longer than the time-out", 3001ms, std::nullopt, 3001ms, 3001ms, std::nullopt},
      {"a stamp inside the time-out saves a late read", 3001ms, 500us, 3001ms, 3001ms, 500us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExchangeTimes times{.sent = kT1,
                        .received = kT1 + c.wall,
                        .stamped = c.stamp ? std::optional(kT1 + *c.stamp) : std::nullopt,
                        .monotonic_least = c.least,
                        .monotonic_most = c.most};
    const Result<WallClock::time_point> t4 = receive_time(times, kTimeout);
    if (c.t4) {
      ASSERT_TRUE(t4.ok()) << t4.error().chain();
      EXPECT_EQ(t4.value() - kT1, *c.t4);
    } else {
      ASSERT_FALSE(t4.ok());
      EXPECT_EQ(t4.error().message(), "local clock stepped during the exchange");
    }
  }
}

}  // namespace
}  // namespace kestrave
