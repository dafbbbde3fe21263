#include "ntp/exchange_times.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

const WallClock::time_point T1 = WallClock::time_point{} + 1'797'411'907s;
const MonoClock::time_point M0 = MonoClock::time_point{} + 5'000s;
constexpr nanoseconds TIMEOUT = 3s;
const char* const STEPPED = "local clock stepped during the exchange";

TEST(ExchangeTimes, AStepOfTheWallClockOrAnOverlongExchangeIsNoSample) {
  struct Case {
    const char* what;
    nanoseconds wall;         // between the reads before the send and after the receive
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
    // t1 and t4 themselves (kernel stamps) play no part: the reads enclose them.
    const Status s = check_exchange_times({.sent = T1 + 5us,
                                           .received = T1 + 10us,
                                           .read_before_send = T1,
                                           .read_after_receive = T1 + c.wall,
                                           .monotonic_least = c.least,
                                           .monotonic_most = c.most},
                                          TIMEOUT);
    EXPECT_EQ(s.ok(), c.sample);
    if (!s.ok()) {
      EXPECT_EQ(s.error().message(), STEPPED);
    }
  }
}

// A steady exchange: the read before the send at T1, the one after the receive
// 100 µs later, each bracketed by monotonic reads 1 µs either side.
const BracketedRead SEND{M0 - 1us, T1, M0 + 1us};
const BracketedRead RECEIVE{M0 + 99us, T1 + 100us, M0 + 101us};

TEST(ExchangeTimes, KernelStampsAreUsedAsAPairInsideTheReads) {
  using Stamp = std::optional<WallClock::time_point>;
  struct Case {
    const char* what;
    Stamp departure, arrival;
    bool kernel;  // else the reads are t1 and t4
  };
  const Case cases[] = {
      {"both, in order between the reads", T1 + 8us, T1 + 70us, true},
      {"both on the reads themselves", T1, T1 + 100us, true},
      {"both in the same instant", T1 + 50us, T1 + 50us, true},
      {"no departure stamp", std::nullopt, T1 + 70us, false},
      {"no arrival stamp", T1 + 8us, std::nullopt, false},
      {"none", std::nullopt, std::nullopt, false},
      {"departure before the read before the send", T1 - 1ns, T1 + 70us, false},
      {"arrival after the read after the receive", T1 + 8us, T1 + 100us + 1ns, false},
      {"arrival before departure", T1 + 70us, T1 + 8us, false},
      {"stamps of another clock", T1 + 3600s, T1 + 3600s + 60us, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExchangeTimes times = exchange_times(SEND, RECEIVE, {c.departure, c.arrival});
    EXPECT_EQ(times.sent, c.kernel ? *c.departure : T1);
    EXPECT_EQ(times.received, c.kernel ? *c.arrival : T1 + 100us);
    EXPECT_EQ(times.read_before_send, T1);
    EXPECT_EQ(times.read_after_receive, T1 + 100us);
    EXPECT_EQ(times.monotonic_least, 98us);
    EXPECT_EQ(times.monotonic_most, 102us);
    EXPECT_TRUE(check_exchange_times(times, TIMEOUT).ok());
  }
}

// The wall clock steps once, at some moment of an exchange whose kernel stamps
// are taken 5 µs after the read before the send and 40 µs after that; the read
// after the receive follows 20 µs later. A step that could have moved a stamp
// always fails the exchange, whichever way it goes and whether the stamps are
// still used; one before or after the exchange changes nothing.
TEST(ExchangeTimes, AStepAnywhereBetweenTheReadsFailsTheExchangeWithKernelStamps) {
  constexpr nanoseconds SEND_READ = 0us, DEPARTURE = 5us, ARRIVAL = 45us, RECEIVE_READ = 65us;
  struct Moment {
    const char* what;
    nanoseconds at;  // the step happens just before this moment
    bool harmless;
  };
  const Moment moments[] = {
      {"before the read before the send", SEND_READ, true},
      {"between the read and the departure", DEPARTURE, false},
      {"between departure and arrival", ARRIVAL, false},
      {"between the arrival and the read after it", RECEIVE_READ, false},
      {"after the read after the receive", RECEIVE_READ + 1ns, true},
  };
  for (const nanoseconds step :
       {nanoseconds(17s), nanoseconds(-17s), nanoseconds(1100us), nanoseconds(-1100us)}) {
    for (const Moment& m : moments) {
      SCOPED_TRACE(::testing::Message() << m.what << ", step " << step.count() << " ns");
      // The wall clock at real time `t` of the exchange.
      const auto wall = [&](nanoseconds t) { return T1 + t + (t >= m.at ? step : 0ns); };
      const BracketedRead send{M0 - 1us, wall(SEND_READ), M0 + 1us};
      const BracketedRead receive{M0 + RECEIVE_READ - 1us, wall(RECEIVE_READ),
                                  M0 + RECEIVE_READ + 1us};
      const ExchangeTimes times =
          exchange_times(send, receive, {.departure = wall(DEPARTURE), .arrival = wall(ARRIVAL)});
      const Status s = check_exchange_times(times, TIMEOUT);
      EXPECT_EQ(s.ok(), m.harmless);
      if (s.ok()) {
        EXPECT_EQ(times.sent, wall(DEPARTURE));
        EXPECT_EQ(times.received, wall(ARRIVAL));
        EXPECT_EQ(times.received - times.sent, ARRIVAL - DEPARTURE);
      } else {
        EXPECT_EQ(s.error().message(), STEPPED);
      }
    }
  }
}

}  // namespace
}  // namespace kestrave
