#include "milli_clock/sync_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using C = ClockCommand;

// One event at a time (seconds from the start) and the step the plan must answer.
struct Row {
  SyncEvent event;
  double at;
  bool sync;
  double wait_until;
  std::optional<double> next_sync = std::nullopt;  // checked when given
  std::optional<std::size_t> server = std::nullopt;
  std::optional<bool> quick = std::nullopt;  // whether the next one is quick, when given
};

const SyncPlan::TimePoint T0 = SyncPlan::TimePoint{} + 1000s;

SyncPlan::TimePoint at(double s) {
  return T0 + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

void play(SyncPlan& plan, const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i) + " at " + std::to_string(r.at) + " s");
    const SyncPlan::Step step = plan.on(r.event, at(r.at));
    EXPECT_EQ(step.sync, r.sync);
    EXPECT_EQ(step.wait_until, at(r.wait_until));
    if (r.next_sync) {
      EXPECT_EQ(plan.next_sync(), at(*r.next_sync));
    }
    if (r.server) {
      EXPECT_EQ(plan.server(), *r.server);
    }
    if (r.quick) {
      EXPECT_EQ(plan.quick_sync_next(), *r.quick);
    }
  }
}

// Default timing: quick syncs 2 s apart, one interval second a second.
SyncPlan network_plan(std::size_t entries = 2) {
  return SyncPlan(std::vector<bool>(entries, false), 0, DEFAULT_SYNC_INTERVAL_SECS, SyncTiming{});
}

// Start: the first burst, a query and three quick ones; the next burst an
// interval (600 s) after the fourth ended.
const std::vector<Row> START = {
    {SyncStarted{}, 0, false, 0},
    {SyncWaitEnded{}, 0, true, 0},
    {SyncFinished{}, 0.1, false, 2.1, 2.1, std::nullopt, true},
    {SyncWaitEnded{}, 2.1, true, 2.1},
    {SyncFinished{}, 2.2, false, 4.2, 4.2, std::nullopt, true},
    {SyncWaitEnded{}, 4.2, true, 4.2},
    {SyncFinished{}, 4.3, false, 6.3, 6.3, std::nullopt, true},
    {SyncWaitEnded{}, 6.3, true, 6.3},
    {SyncFinished{}, 6.4, false, 606.4, 606.4, std::nullopt, false},
};

TEST(SyncPlan, EverySynchronisationIsABurstOfFour) {
  SyncPlan plan = network_plan();
  EXPECT_EQ(plan.next_sync(), std::nullopt) << "nothing planned before the first one";
  play(plan, START);
  play(plan, {
                 {SyncWaitEnded{}, 300, false, 606.4},  // woken early: keeps waiting
                 {SyncWaitEnded{}, 606.4, true, 606.4},
                 {SyncFinished{}, 606.5, false, 608.5, 608.5},
                 {SyncWaitEnded{}, 608.5, true, 608.5},
                 {SyncFinished{}, 608.6, false, 610.6},
                 {SyncWaitEnded{}, 610.6, true, 610.6},
                 {SyncFinished{}, 610.7, false, 612.7},
                 {SyncWaitEnded{}, 612.7, true, 612.7},
                 {SyncFinished{}, 612.8, false, 1212.8, 1212.8},
             });
}

// Until the clock knows its drift, bursts come every 64 s rather than a whole
// interval apart; the computer's own clock has none to learn.
TEST(SyncPlan, BurstsComeSoonerWhileTheDriftIsUnknown) {
  SyncPlan plan = network_plan();
  const SyncFinished unknown{.drift_known = false};
  play(plan, {
                 {SyncStarted{}, 0, false, 0},
                 {SyncWaitEnded{}, 0, true, 0},
                 {unknown, 0.1, false, 2.1},
                 {SyncWaitEnded{}, 2.1, true, 2.1},
                 {unknown, 2.2, false, 4.2},
                 {SyncWaitEnded{}, 4.2, true, 4.2},
                 {unknown, 4.3, false, 6.3},
                 {SyncWaitEnded{}, 6.3, true, 6.3},
                 {unknown, 6.4, false, 70.4, 70.4},
                 {SyncWaitEnded{}, 70.4, true, 70.4},
                 {SyncFinished{}, 70.5, false, 72.5},
             });
  SyncPlan system({true}, 0, 600, SyncTiming{});
  play(system,
       {{SyncStarted{}, 0, false, 0}, {SyncWaitEnded{}, 0, true, 0}, {unknown, 0, false, 600}});
  // An interval shorter than the learning one is kept.
  SyncPlan brief = network_plan();
  play(brief, START);
  play(brief, {{C::SetInterval{60}, 20, false, 20, 80},
               {SyncWaitEnded{}, 20, true, 20},
               {unknown, 20.1, false, 22.1}});
}

// A Kiss-o'-Death ends the burst: RATE doubles the waits between bursts (up to
// 64 times), DENY stops the queries until the user asks again or changes server.
TEST(SyncPlan, AKissOfDeathEndsTheBurstAndIsHeeded) {
  SyncPlan plan = network_plan();
  const SyncFinished rate{.asked_for_less = true};
  play(plan, {
                 {SyncStarted{}, 0, false, 0},
                 {SyncWaitEnded{}, 0, true, 0},
                 {rate, 0.1, false, 1200.1, 1200.1},
                 {SyncWaitEnded{}, 1200.1, true, 1200.1},
                 {SyncFinished{}, 1200.2, false, 1202.2},
                 {SyncWaitEnded{}, 1202.2, true, 1202.2},
                 {rate, 1202.3, false, 3602.3},
                 {SyncWaitEnded{}, 3602.3, true, 3602.3},
             });
  const SyncPlan::Step refused = plan.on(SyncFinished{.refused = true}, at(3602.4));
  EXPECT_FALSE(refused.sync);
  EXPECT_EQ(refused.wait_until, SyncPlan::TimePoint::max());
  EXPECT_EQ(plan.next_sync(), std::nullopt) << "nothing planned after a refusal";
  EXPECT_FALSE(plan.on(SyncWaitEnded{}, at(100'000)).sync);
  EXPECT_EQ(plan.on(C::SetInterval{900}, at(100'000)).wait_until, SyncPlan::TimePoint::max());
  // "Sync Now" asks again, a burst as ever; a new server starts afresh.
  play(plan, {
                 {C::SyncNow{}, 100'001, false, 100'001, 100'001},
                 {SyncWaitEnded{}, 100'001, true, 100'001},
                 {C::SelectServer{1}, 100'002, false, 100'002},
                 {SyncWaitEnded{}, 100'002, true, 100'002},
                 {SyncFinished{}, 100'002.1, false, 100'004.1},
             });
}

TEST(SyncPlan, AServerChangeSynchronisesAtOnceWithFourQuickSyncs) {
  SyncPlan plan = network_plan();
  play(plan, START);
  play(plan, {
                 {C::SelectServer{1}, 100, false, 100, 100, 1},
                 {SyncWaitEnded{}, 100, true, 100},
                 {SyncFinished{}, 100.1, false, 102.1},
                 {SyncWaitEnded{}, 102.1, true, 102.1},
                 {SyncFinished{}, 102.2, false, 104.2},
                 {SyncWaitEnded{}, 104.2, true, 104.2},
                 {SyncFinished{}, 104.3, false, 106.3},
                 {SyncWaitEnded{}, 106.3, true, 106.3},
                 {SyncFinished{}, 106.4, false, 706.4},
             });
}

TEST(SyncPlan, ASelectionBeyondTheListIsTheLastEntry) {
  SyncPlan plan = network_plan(3);
  play(plan, {{SyncStarted{}, 0, false, 0, std::nullopt, 0},
              {C::SelectServer{99}, 1, false, 1, 1, 2},
              {C::SelectServer{1}, 2, false, 2, 2, 1}});
  EXPECT_EQ(SyncPlan({false, false}, 7, 600, SyncTiming{}).server(), 1u);
}

// "Sync Now" starts a burst, but never sooner than 15 s after the last one began.
TEST(SyncPlan, SyncNowStartsABurstNoSoonerThanTheFloorAfterTheLast) {
  SyncPlan plan = network_plan();
  play(plan, START);
  play(plan, {
                 {C::SyncNow{}, 50, false, 50, 50},
                 {SyncWaitEnded{}, 50, true, 50},
                 {SyncFinished{}, 50.1, false, 52.1},
                 {SyncWaitEnded{}, 52.1, true, 52.1},
                 {SyncFinished{}, 52.2, false, 54.2},
                 {SyncWaitEnded{}, 54.2, true, 54.2},
                 {SyncFinished{}, 54.3, false, 56.3},
                 {SyncWaitEnded{}, 56.3, true, 56.3},
                 {SyncFinished{}, 56.4, false, 656.4},
                 {C::SyncNow{}, 60, false, 65, 65},
                 {SyncWaitEnded{}, 60, false, 65},
                 {SyncWaitEnded{}, 65, true, 65},
             });
}

TEST(SyncPlan, SyncNowDuringTheQuickSyncsAddsNone) {
  SyncPlan plan = network_plan();
  play(plan, {
                 {SyncStarted{}, 0, false, 0},
                 {SyncWaitEnded{}, 0, true, 0},
                 {SyncFinished{}, 0.1, false, 2.1},
                 {C::SyncNow{}, 1, false, 1, 1},
                 {SyncWaitEnded{}, 1, true, 1},
                 {SyncFinished{}, 1.1, false, 3.1},
                 {SyncWaitEnded{}, 3.1, true, 3.1},
                 {SyncFinished{}, 3.2, false, 5.2},
                 {SyncWaitEnded{}, 5.2, true, 5.2},
                 {SyncFinished{}, 5.3, false, 605.3},
             });
}

// A new interval starts a burst at once, or when the floor after the last allows.
TEST(SyncPlan, SetIntervalClampsShowsTheNewPlanAndSynchronisesSoon) {
  struct Case {
    std::uint64_t asked, used;
  };
  for (const Case c : {Case{30, 60}, Case{0, 60}, Case{100'000, 86'400}, Case{1'000, 1'000}}) {
    SCOPED_TRACE(c.asked);
    SyncPlan plan = network_plan();
    play(plan, START);
    const double used = static_cast<double>(c.used);
    play(plan, {
                   {C::SetInterval{c.asked}, 10, false, 15, 15 + used},
                   {SyncWaitEnded{}, 15, true, 15},
                   {SyncFinished{}, 15.5, false, 17.5, 17.5},
               });
    EXPECT_EQ(plan.interval_secs(), c.used);
  }
}

TEST(SyncPlan, QueuedCommandsAreReadBeforeOneSynchronisation) {
  SyncPlan plan = network_plan(3);
  play(plan, START);
  play(plan, {
                 {C::SelectServer{2}, 20, false, 20},
                 {C::SetInterval{120}, 20, false, 20, 140},
                 {C::SyncNow{}, 20, false, 20, 20},
                 {SyncWaitEnded{}, 20, true, 20, std::nullopt, 2},
                 {SyncFinished{}, 20.1, false, 22.1},
             });
}

TEST(SyncPlan, TheComputersOwnClockFollowsTheIntervalOnly) {
  SyncPlan plan({true, false}, 0, 60, SyncTiming{});
  play(plan, {
                 {SyncStarted{}, 0, false, 0},
                 {SyncWaitEnded{}, 0, true, 0},
                 {SyncFinished{}, 0, false, 60, 60},
                 {C::SyncNow{}, 10, false, 10},
                 {SyncWaitEnded{}, 10, true, 10},
                 {SyncFinished{}, 10, false, 70},
                 // To a server: the quick syncs it was owed.
                 {C::SelectServer{1}, 20, false, 20},
                 {SyncWaitEnded{}, 20, true, 20},
                 {SyncFinished{}, 20.1, false, 22.1},
             });
}

TEST(SyncPlan, ShrunkTimingScalesEveryWait) {
  SyncTiming t;
  t.quick_spacing = 30ms;
  t.interval_second = 1ms;  // 600 s last 600 ms
  SyncPlan plan({false}, 0, 600, t);
  play(plan, {
                 {SyncStarted{}, 0, false, 0},
                 {SyncWaitEnded{}, 0, true, 0},
                 {SyncFinished{}, 0, false, 0.03},
                 // Clamped to 60: 60 ms after the burst's next query.
                 {C::SetInterval{10}, 0.01, false, 0.03, 0.09},
             });
}

}  // namespace
}  // namespace kestrave
