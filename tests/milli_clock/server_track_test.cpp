#include "milli_clock/server_track.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace kestrave {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point T0 = WallClock::time_point(1'800'000'000s);

// A synchronised server's reply `offset` ahead, after `delay`, arriving `at` s in.
ComparisonSample reply(double offset, double delay, double at, std::uint8_t leap = 0) {
  ComparisonSample s{.offset_s = offset, .delay_s = delay, .stratum = 2};
  s.server.leap = leap;
  s.server.precision = -20;
  s.received =
      T0 + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(at));
  s.server_transmit = s.received;
  s.server.reference_time = s.received - 30s;
  return s;
}

TEST(ServerTrack, EachBurstGivesTheTrackerTheFiltersPick) {
  ServerTrack track;
  EXPECT_FALSE(track.clock());
  // A burst of four 2 s apart: the second has the least delay and stays the pick.
  EXPECT_TRUE(track.add(reply(0.0050, 0.020, 0), 0));
  EXPECT_TRUE(track.add(reply(0.0042, 0.004, 2), 2));
  EXPECT_TRUE(track.add(reply(0.0061, 0.030, 4), 4));
  EXPECT_TRUE(track.add(reply(0.0055, 0.012, 6), 6));
  ASSERT_TRUE(track.clock());
  EXPECT_EQ(track.clock()->newest.offset_s, 0.0042);
  EXPECT_EQ(track.clock()->newest.at_s, 2);
  // Its λ as the pick came: half the delay, the precision (2^-20 s) and the
  // jitter of the two replies then in the window, 5.0 and 4.2 ms.
  EXPECT_NEAR(track.clock()->newest.root_distance_s, 0.002 + 0x1p-20 + 0.0008 / std::sqrt(2.0),
              1e-15);
  // An unsynchronised reply, however short its delay, is not taken.
  EXPECT_FALSE(track.add(reply(0.3, 0.0001, 8, 3), 8));
  EXPECT_EQ(track.clock()->newest.offset_s, 0.0042);
}

TEST(ServerTrack, OldRepliesGiveWayAsTheyAge) {
  ServerTrack track;
  track.add(reply(0.0042, 0.004, 0), 0);
  // 600 s later 15 ppm of dispersion has grown on the old one: 9 ms of distance.
  track.add(reply(0.0100, 0.010, 600), 600);
  EXPECT_EQ(track.clock()->newest.offset_s, 0.0100);
  EXPECT_EQ(track.clock()->newest.at_s, 600);
}

TEST(ServerTrack, AServerStepLeavesTheRepliesFromBeforeIt) {
  ServerTrack track;
  track.add(reply(0.004, 0.002, 0), 0);
  track.add(reply(0.004, 0.002, 2), 2);
  // 50 ms later by the server's clock, with a longer delay than the ones before.
  track.add(reply(0.054, 0.003, 600), 600);
  EXPECT_EQ(track.clock()->newest.offset_s, 0.054);
  // A reply after the step with a longer delay is weighed against it alone.
  track.add(reply(0.0545, 0.005, 602), 602);
  EXPECT_EQ(track.clock()->newest.offset_s, 0.054);
  track.restart();
  EXPECT_FALSE(track.clock());
}

}  // namespace
}  // namespace kestrave
