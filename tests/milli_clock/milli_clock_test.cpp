#include "milli_clock/milli_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "fake_query.h"
#include "milli_clock/builtin_servers.h"
#include "support/test_runtime.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using SteadyClock = std::chrono::steady_clock;
using testing::FakeQuery;
using testing::sample_with;

const std::vector<ServerEntry> TWO_SERVERS = {{"1.A", "a.test"}, {"2.B", "b.test"}};

MilliClockOptions options_for(FakeQuery& fake, std::vector<ServerEntry> servers,
                              SyncTiming timing) {
  MilliClockOptions o;
  o.load_servers = [servers](bool) { return Result<std::vector<ServerEntry>>(servers); };
  o.query = fake.fn();
  o.timing = timing;
  return o;
}

// Only the first synchronisation happens by itself; every later one is asked for.
SyncTiming on_demand_only() {
  SyncTiming t;
  t.quick_spacing = 1h;
  t.interval_second = 1s;
  return t;
}

// Polls the clock's state until `pred` holds; false after 20 s.
template <class Pred>
bool wait_state(const MilliClock& clock, Pred pred) {
  const auto deadline = SteadyClock::now() + 20s;
  while (SteadyClock::now() < deadline) {
    if (pred(clock.sync_state())) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Waits until the synchronisation that made call `n` (from 1) has planned the
// next one at least `ahead` after the call returned.
bool wait_planned(const MilliClock& clock, FakeQuery& fake, std::size_t n, nanoseconds ahead) {
  if (!fake.wait_returned(n)) return false;
  const auto returned = fake.calls()[n - 1].returned;
  return wait_state(clock, [&](const ClockSyncState& s) {
    return s.next_sync && *s.next_sync >= returned + ahead;
  });
}

std::unique_ptr<Runtime> make_runtime() {
  return testing::make_runtime({.worker_threads = 2, .blocking_threads = 2});
}

// Most behaviour must be the same whether the queries run on the run time's
// blocking pool or on the worker thread itself.
class WithAndWithoutRuntime : public ::testing::TestWithParam<bool> {
 protected:
  Runtime* runtime() { return rt_.get(); }
  void SetUp() override {
    if (GetParam()) rt_ = make_runtime();
  }
  std::unique_ptr<Runtime> rt_;  // declared first: outlives the clocks of a test
};

INSTANTIATE_TEST_SUITE_P(Query, WithAndWithoutRuntime, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "OnRuntime" : "Direct"; });

TEST(MilliClockServers, SelectServerBeyondTheListUsesTheLastEntry) {
  FakeQuery fake;
  const std::vector<ServerEntry> three = {{"a", "a.test"}, {"b", "b.test"}, {"c", "c.test"}};
  MilliClock clock(nullptr, options_for(fake, three, on_demand_only()));
  ASSERT_TRUE(fake.wait_returned(1));
  clock.send({ClockCommand::SelectServer{99}});
  ASSERT_TRUE(fake.wait_returned(2));
  clock.send({ClockCommand::SelectServer{1}});
  ASSERT_TRUE(fake.wait_returned(3));
  const auto calls = fake.calls();
  EXPECT_EQ(calls[0].host, "a.test");
  EXPECT_EQ(calls[1].host, "c.test");
  EXPECT_EQ(calls[2].host, "b.test");
}

TEST_P(WithAndWithoutRuntime, FailureKeepsTheLastGoodSyncAndTheNextSuccessClearsIt) {
  FakeQuery fake([](std::size_t call) -> Result<NtpSample> {
    if (call == 0) return sample_with(5ms, 20ms);
    if (call == 1) return Error("no answer");
    return sample_with(-7ms, 3ms);
  });
  MilliClock clock(runtime(), options_for(fake, TWO_SERVERS, on_demand_only()));
  ASSERT_TRUE(wait_planned(clock, fake, 1, 30min));
  const ClockSyncState first = clock.sync_state();
  EXPECT_EQ(clock.offset_ns(), nanoseconds(5ms).count());
  EXPECT_EQ(first.rtt_us, 20'000u);
  ASSERT_TRUE(first.last_sync);
  EXPECT_EQ(first.error, std::nullopt);

  clock.send({ClockCommand::SyncNow{}});
  ASSERT_TRUE(wait_planned(clock, fake, 2, 30min));
  const ClockSyncState failed = clock.sync_state();
  EXPECT_EQ(failed.error, "query failed");
  EXPECT_EQ(clock.offset_ns(), nanoseconds(5ms).count());
  EXPECT_EQ(failed.rtt_us, 20'000u);
  EXPECT_EQ(failed.last_sync, first.last_sync);

  clock.send({ClockCommand::SyncNow{}});
  ASSERT_TRUE(wait_planned(clock, fake, 3, 30min));
  const ClockSyncState again = clock.sync_state();
  EXPECT_EQ(again.error, std::nullopt);
  EXPECT_EQ(clock.offset_ns(), nanoseconds(-7ms).count());
  EXPECT_EQ(again.rtt_us, 3'000u);
  ASSERT_TRUE(again.last_sync);
  EXPECT_GT(again.last_sync->unix_ns(), first.last_sync->unix_ns());
}

TEST(MilliClockOnRuntime, AQueryJobThatEndsWithoutAResultIsAFailure) {
  auto rt = make_runtime();
  FakeQuery fake([](std::size_t call) -> Result<NtpSample> {
    if (call == 0) return sample_with(5ms, 20ms);
    throw std::runtime_error("the query job broke");
  });
  MilliClock clock(rt.get(), options_for(fake, TWO_SERVERS, on_demand_only()));
  ASSERT_TRUE(wait_planned(clock, fake, 1, 30min));
  clock.send({ClockCommand::SyncNow{}});
  ASSERT_TRUE(wait_state(clock, [](const ClockSyncState& s) { return s.error.has_value(); }));
  EXPECT_EQ(clock.sync_state().error, "query failed");
  EXPECT_EQ(clock.offset_ns(), nanoseconds(5ms).count());
}

TEST(MilliClockServers, SwitchingToTheSystemEntryZeroesTheOffsetWithoutAQuery) {
  FakeQuery fake;
  SyncTiming t = on_demand_only();
  const std::vector<ServerEntry> servers = {{"1.net", "a.test"}, {"0.system", "System"}};
  MilliClock clock(nullptr, options_for(fake, servers, t));
  ASSERT_TRUE(wait_planned(clock, fake, 1, 30min));
  ASSERT_EQ(clock.offset_ns(), nanoseconds(5ms).count());
  const auto before = clock.sync_state().last_sync;

  const auto sent = SteadyClock::now();
  clock.send({ClockCommand::SelectServer{1}});
  ASSERT_TRUE(wait_state(clock, [&](const ClockSyncState& s) {
    return s.last_sync && s.last_sync->unix_ns() > before->unix_ns();
  }));
  const ClockSyncState s = clock.sync_state();
  EXPECT_EQ(clock.offset_ns(), 0);
  EXPECT_EQ(s.rtt_us, std::nullopt);
  EXPECT_EQ(s.error, std::nullopt);
  // The local clock is synchronised once per interval: no quick ones.
  ASSERT_TRUE(s.next_sync);
  EXPECT_GE(*s.next_sync, sent + 600s);
  EXPECT_LT(*s.next_sync, SteadyClock::now() + 600s);
  EXPECT_EQ(fake.count(), 1u);
}

class StartsOnSystemHost : public ::testing::TestWithParam<const char*> {};

TEST_P(StartsOnSystemHost, InAnyLetterCase) {
  FakeQuery fake;
  MilliClock clock(
      nullptr, options_for(fake, {{"0.system", GetParam()}, {"1.A", "a.test"}}, on_demand_only()));
  ASSERT_TRUE(wait_state(clock, [](const ClockSyncState& s) { return s.last_sync.has_value(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake.count(), 0u);
  EXPECT_EQ(clock.offset_ns(), 0);
  EXPECT_EQ(clock.sync_state().rtt_us, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Spellings, StartsOnSystemHost,
                         ::testing::Values("system", "System", "SYSTEM", "sYsTeM"));

struct RttCase {
  nanoseconds delay;
  std::uint64_t rtt_us;
};

class RttFromDelay : public ::testing::TestWithParam<RttCase> {};

TEST_P(RttFromDelay, WholeMicrosecondsAndZeroForNoDelay) {
  FakeQuery fake([](std::size_t) { return Result<NtpSample>(sample_with(1ms, GetParam().delay)); });
  MilliClock clock(nullptr, options_for(fake, TWO_SERVERS, on_demand_only()));
  ASSERT_TRUE(wait_state(clock, [](const ClockSyncState& s) { return s.rtt_us.has_value(); }));
  EXPECT_EQ(clock.sync_state().rtt_us, GetParam().rtt_us);
  EXPECT_EQ(clock.offset_ns(), nanoseconds(1ms).count());
}

INSTANTIATE_TEST_SUITE_P(Delays, RttFromDelay,
                         ::testing::Values(RttCase{-6ms, 0}, RttCase{0ms, 0},
                                           RttCase{999'998ns, 999}, RttCase{20'999'998ns, 20'999},
                                           RttCase{1500ms, 1'500'000}));

TEST(RttFromDelay, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(rtt_us_from_delay(int128_t{1} << 80), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(rtt_us_from_delay(-(int128_t{1} << 80)), 0u);
}

TEST(MilliClockServers, BuiltInListWhenTheSettingsCannotBeRead) {
  FakeQuery fake;
  std::optional<bool> asked_for_system;
  MilliClockOptions o;
  o.load_servers = [&](bool include_system) -> Result<std::vector<ServerEntry>> {
    asked_for_system = include_system;
    return Error("settings.txt: cannot read");
  };
  o.query = fake.fn();
  o.timing = on_demand_only();
  MilliClock clock(nullptr, o);

  EXPECT_EQ(asked_for_system, true);
  const std::vector<ServerEntry> expected = {{"Google", "time.google.com"},
                                             {"Cloudflare", "time.cloudflare.com"},
                                             {"NICT", "ntp.nict.jp"}};
  EXPECT_EQ(clock.servers(), expected);
  EXPECT_EQ(builtin_server_list(), expected);
  ASSERT_TRUE(fake.wait_started(1));
  EXPECT_EQ(fake.calls()[0].host, "time.google.com");
}

TEST(MilliClockServers, SettingsListIsUsedInItsOrder) {
  FakeQuery fake;
  const std::vector<ServerEntry> servers = {{"2.B", "b.test"}, {"1.A", "a.test"}};
  MilliClock clock(nullptr, options_for(fake, servers, on_demand_only()));
  EXPECT_EQ(clock.servers(), servers);
  ASSERT_TRUE(fake.wait_started(1));
  EXPECT_EQ(fake.calls()[0].host, "b.test");
}

TEST_P(WithAndWithoutRuntime, DestructionReturnsWhenTheQueryInFlightReturns) {
  FakeQuery fake;
  fake.hold();
  auto clock =
      std::make_unique<MilliClock>(runtime(), options_for(fake, TWO_SERVERS, SyncTiming{}));
  ASSERT_TRUE(fake.wait_started(1));

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    clock.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(destroyed) << "returned while the query was still running";
  const auto released = SteadyClock::now();
  fake.release();
  destroyer.join();
  // Not after a quick spacing (2 s) or anything else the worker might wait for.
  EXPECT_LT(SteadyClock::now() - released, 1500ms);
  EXPECT_EQ(fake.count(), 1u) << "no synchronisation after Shutdown";
}

struct OffsetCase {
  nanoseconds offset;
};

class CorrectedNow : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(CorrectedNow, IsTheLocalClockMovedByTheOffset) {
  const nanoseconds offset = GetParam().offset;
  FakeQuery fake([offset](std::size_t) { return Result<NtpSample>(sample_with(offset, 2ms)); });
  MilliClock clock(nullptr, options_for(fake, TWO_SERVERS, on_demand_only()));
  ASSERT_TRUE(wait_state(clock, [](const ClockSyncState& s) { return s.last_sync.has_value(); }));
  ASSERT_EQ(clock.offset_ns(), offset.count());

  const auto before = LocalDateTime::now();
  const auto corrected = clock.corrected_now();
  const auto after = LocalDateTime::now();
  EXPECT_GE(corrected.unix_ns(), before.unix_ns() + offset.count());
  EXPECT_LE(corrected.unix_ns(), after.unix_ns() + offset.count());
  EXPECT_EQ(corrected.utc_offset_seconds(),
            local_utc_offset_at(corrected.unix_ns() / 1'000'000'000));
}

INSTANTIATE_TEST_SUITE_P(Offsets, CorrectedNow,
                         ::testing::Values(OffsetCase{3600s}, OffsetCase{-1500ms}, OffsetCase{-1ns},
                                           OffsetCase{250ms}),
                         [](const auto& test) { return "Case" + std::to_string(test.index); });

TEST(MilliClock, StartsWithThePanelDefaults) {
  FakeQuery fake;
  fake.hold();
  MilliClock clock(nullptr, options_for(fake, TWO_SERVERS, SyncTiming{}));
  EXPECT_EQ(clock.selected, 0u);
  EXPECT_EQ(clock.interval_secs, 600u);
  EXPECT_EQ(clock.size, 1.0f);
  EXPECT_FALSE(clock.performance_max);
  EXPECT_EQ(clock.view_mode, ClockViewMode::Split);
  EXPECT_EQ(clock.offset_ns(), 0);
  ASSERT_TRUE(fake.wait_started(1));
  const ClockSyncState s = clock.sync_state();
  EXPECT_FALSE(s.rtt_us || s.next_sync || s.last_sync || s.error);
  fake.release();
}

}  // namespace
}  // namespace kestrave
