#include "compare/server_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "compare/apply_until.h"
#include "compare/verdict_texts.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A sample as a server `ahead` of the local clock would give, with a 10 ms delay.
NtpSample sample_ahead(std::chrono::nanoseconds ahead, std::uint8_t stratum = 1) {
  const auto t1 = WallClock::now();
  const auto t4 = t1 + 10ms;
  return {t1, t1 + 5ms + ahead, t1 + 5ms + ahead, t4, stratum};
}

// Records every query: which host, when it started, and how many ran at once.
struct QueryLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, Clock::time_point>> calls;
  std::atomic<int> in_flight{0};
  std::atomic<int> peak{0};

  NtpQueryFn fn(std::chrono::milliseconds work, std::chrono::nanoseconds ahead = 0ns) {
    return [this, work, ahead](std::string_view host, std::chrono::nanoseconds) {
      {
        std::lock_guard lock(mutex);
        calls.emplace_back(std::string(host), Clock::now());
      }
      const int now = ++in_flight;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(work);
      --in_flight;
      return Result<NtpSample>(sample_ahead(ahead));
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

std::vector<ServerEntry> servers(int n) {
  std::vector<ServerEntry> list;
  for (int i = 0; i < n; ++i) list.push_back({"S" + std::to_string(i), "h" + std::to_string(i)});
  return list;
}

// A comparison of `list` with its run settings set.
std::unique_ptr<ServerComparison> comparison(Runtime& runtime, std::vector<ServerEntry> list,
                                             NtpQueryFn query, std::uint32_t interval_secs,
                                             std::uint32_t count) {
  auto c = ServerComparison::create(runtime, std::move(list), std::move(query));
  c->cycle_interval_secs = interval_secs;
  c->cycle_count = count;
  return c;
}

using testing::apply_until;

TEST(ServerComparisonTest, CyclesKeepEightQueriesInFlight) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  // Each cycle is over in 600 ms, well within its second.
  auto c = comparison(*runtime.value(), servers(10), log.fn(300ms), 1, 2);
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return log.count() == 20; }));
  EXPECT_EQ(log.peak.load(), 8);  // the last two of each cycle waited for a lane
}

// The lanes go from one waiting server to the next; once the run time stops,
// each ends with the query at hand and the servers still waiting are not asked.
TEST(ServerComparisonTest, AStoppingRunTimeAsksNoFurtherServer) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> calls{0};
  auto c = comparison(
      *runtime.value(), servers(20),
      [&](std::string_view, std::chrono::nanoseconds) -> Result<NtpSample> {
        ++calls;
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return released; });
        return sample_ahead(0ns);
      },
      1, 1);
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return calls.load() == 8; }));
  Runtime* stopping = runtime.value().get();
  std::thread destroy([&] { runtime.value().reset(); });
  while (!stopping->stopping()) std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
  destroy.join();
  EXPECT_EQ(calls.load(), 8);
}

// A server that has not answered by the next cycle is not queued again: that
// cycle skips it, with no result and no failure, while the others go on.
TEST(ServerComparisonTest, ServerWithAnOutstandingQueryIsSkipped) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> slow_calls{0}, quick_calls{0};
  auto c = comparison(
      *runtime.value(), {{"Slow", "slow"}, {"Quick", "quick"}},
      [&](std::string_view host, std::chrono::nanoseconds) -> Result<NtpSample> {
        if (host == "slow") {
          ++slow_calls;
          std::unique_lock lock(mutex);
          cv.wait(lock, [&] { return released; });
        } else {
          ++quick_calls;
        }
        return sample_ahead(1s);
      },
      1, 3);
  EXPECT_EQ(c->outstanding_queries(), 0u);
  c->start_run();
  const ServerHistory& slow = c->histories().at("Slow");
  const ServerHistory& quick = c->histories().at("Quick");
  // Three cycles went by while "Slow" kept its first query.
  ASSERT_TRUE(apply_until(*c, [&] { return quick.samples.size() == 3; }));
  EXPECT_EQ(slow_calls.load(), 1);
  EXPECT_EQ(c->outstanding_queries(), 1u);
  EXPECT_FALSE(slow.last);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(apply_until(*c, [&] { return slow.last.has_value(); }));
  EXPECT_EQ(slow.samples.size(), 1u);
  EXPECT_EQ(slow_calls.load(), 1);
  EXPECT_EQ(quick_calls.load(), 3);
  ASSERT_TRUE(apply_until(*c, [&] { return c->outstanding_queries() == 0; }));
  // Free again: the next run queries it.
  c->cycle_count = 1;
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return slow.samples.size() == 2; }));
}

TEST(ServerComparisonTest, EachCycleStartsOneServerFurtherOn) {
  // One task thread and one blocking thread: queries run in the order the cycle
  // starts them.
  auto runtime = Runtime::create({.worker_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = comparison(*runtime.value(), servers(10), log.fn(0ms), 1, 3);
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return log.count() == 30; }));
  std::lock_guard lock(log.mutex);
  for (std::size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(log.calls[i].first, "h" + std::to_string((i / 10 + i % 10) % 10)) << "query " << i;
  }
}

TEST(ServerComparisonTest, RunsStartedTogetherRunOneAfterTheOther) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = comparison(*runtime.value(), servers(2), log.fn(0ms), 1, 2);
  const auto t0 = Clock::now();
  c->start_run();
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return log.count() == 8; }));
  // Four cycles, one second apart: the second run waited for the whole first one,
  // its last cycle's sleep included.
  std::lock_guard lock(log.mutex);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_GE(log.calls[i].second - t0, std::chrono::seconds(i / 2)) << "query " << i;
  }
}

// Many runs started at once begin in the order they were started, however the
// run time's threads happen to pick them up.
TEST(ServerComparisonTest, RunsStartedAtOnceBeginInTheirOrder) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = ServerComparison::create(*runtime.value(), servers(1), log.fn(0ms));
  // A cycle lasts its second, so each query is over before the next run asks.
  constexpr std::uint64_t RUNS = 4;
  for (std::uint64_t i = 0; i < RUNS; ++i) c->start_run(RunSettings{1s, 1});
  std::vector<std::uint64_t> order;
  const auto note = [&](const ServerResult& r) { order.push_back(r.run); };
  const auto end = Clock::now() + 20s;
  while (order.size() < RUNS && Clock::now() < end) {
    c->apply_pending_results(note);
    std::this_thread::sleep_for(5ms);
  }
  std::vector<std::uint64_t> expected(RUNS);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(order, expected);
}

// A run tells how far it is; "Stop" ends it after the queries in flight, which
// still report, and a run queued behind it never begins.
TEST(ServerComparisonTest, ProgressAndStopAfterTheQueriesInFlight) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = comparison(*runtime.value(), servers(2), log.fn(300ms), 1, 60);
  EXPECT_EQ(c->run_progress().run, 0u);
  c->start_run();
  c->start_run();  // queued behind the first
  ASSERT_TRUE(apply_until(*c, [&] { return log.count() == 2; }));
  ServerComparison::RunProgress p = c->run_progress();
  EXPECT_EQ(p.run, 2u);  // the newest, still waiting for the first
  EXPECT_EQ(p.cycles, 60u);
  EXPECT_FALSE(p.ended);
  c->stop_runs();
  EXPECT_TRUE(c->run_progress().stopped);
  ASSERT_TRUE(apply_until(*c, [&] { return c->run_progress().ended; }));
  // The two queries in flight reported; no other query was started.
  const HistoryMap& h = c->histories();
  EXPECT_EQ(h.at("S0").samples.size() + h.at("S1").samples.size(), 2u);
  EXPECT_EQ(log.count(), 2u);
  EXPECT_EQ(c->current_run(), 1u);
  EXPECT_TRUE(c->run_started_at(1).has_value());
  EXPECT_FALSE(c->run_started_at(2).has_value());
  EXPECT_EQ(h.at("S0").samples.back().run, 1u);
}

TEST(ServerComparisonTest, ZeroIntervalAndCountRunOneCycleAtOneSecond) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = comparison(*runtime.value(), servers(1), log.fn(0ms), 0, 0);
  const auto t0 = Clock::now();
  c->start_run();
  c->cycle_count = 2;  // fields changed after the click do not touch that run
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return log.count() == 3; }));
  std::lock_guard lock(log.mutex);
  // The first run held the lock for its single one-second cycle; the second
  // run's cycles were one second apart too.
  EXPECT_GE(log.calls[1].second - t0, 1s);
  EXPECT_GE(log.calls[2].second - t0, 2s);
}

TEST(ServerComparisonTest, RunSettingsAreClampedWhenARunStarts) {
  struct Case {
    std::uint32_t interval, count, want_interval, want_count;
  };
  for (const Case c : {Case{0, 0, 1, 1}, Case{601, 10'001, 600, 10'000}, Case{3, 60, 3, 60},
                       Case{600, 10'000, 600, 10'000}}) {
    EXPECT_EQ(clamp_run_settings(c.interval, c.count),
              (RunSettings{std::chrono::seconds(c.want_interval), c.want_count}));
  }
}

TEST(ServerComparisonTest, HistoriesFollowSuccessFailureSuccess) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  std::atomic<int> b_calls{0};
  // Two entries with one label share one history; "B" answers, fails, answers.
  auto c = ServerComparison::create(
      *runtime.value(), {{"A", "a1"}, {"B", "b"}, {"A", "a2"}},
      [&](std::string_view host, std::chrono::nanoseconds timeout) -> Result<NtpSample> {
        EXPECT_EQ(timeout, 900ms);
        if (host == "b" && ++b_calls == 2) return Error("timed out");
        return sample_ahead(5s, 2);
      });
  ASSERT_EQ(c->histories().size(), 2u);
  EXPECT_FALSE(c->histories().at("B").last);  // "LOST" before any run
  c->cycle_interval_secs = 1;
  c->cycle_count = 3;
  c->start_run();
  const ServerHistory& a = c->histories().at("A");
  const ServerHistory& b = c->histories().at("B");
  ASSERT_TRUE(apply_until(*c, [&] { return b.samples.size() == 1 && a.samples.size() == 2; }));
  ASSERT_TRUE(b.last);
  EXPECT_NEAR(b.last->offset_s, 5.0, 1e-6);
  EXPECT_NEAR(b.last->delay_s, 0.010, 1e-6);
  EXPECT_EQ(b.last->stratum, 2);
  ASSERT_TRUE(apply_until(*c, [&] { return b_calls == 2 && !b.last; }));
  EXPECT_EQ(b.samples.size(), 1u);  // the failure keeps the samples
  ASSERT_TRUE(apply_until(*c, [&] { return b.last.has_value(); }));
  EXPECT_EQ(b.samples.size(), 2u);
  ASSERT_TRUE(apply_until(*c, [&] { return a.samples.size() == 6; }));
}

// A reply of a synchronised server `offset` ahead, 1 ms from the truth at most.
ServerResult reply(const std::string& label, double offset, std::uint64_t run) {
  ComparisonSample s{.offset_s = offset, .delay_s = 0, .stratum = 2};
  s.server.root_dispersion_s = 0.001;
  s.server_transmit = WallClock::now();
  s.server.reference_time = s.server_transmit - 30s;
  s.server.precision = -30;
  return {label, "host", s, run};
}

// The agreed offset, fed once a cycle, gives this computer's drift against the
// servers once the run has enough of it; a new run starts it over.
TEST(ServerComparisonTest, TheConsensusLearnsTheDriftOverTheRun) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  auto c = ServerComparison::create(*runtime.value(), servers(3));
  MonoClock::time_point now{};
  c->monotonic = [&] { return now; };
  const Sender<ServerResult> results = c->results_sender();
  // This computer's clock 20 ppm slow: the servers gain 60 µs each 3 s cycle.
  for (int cycle = 0; cycle < 12; ++cycle) {
    const double offset = 0.002 + 20e-6 * 3 * cycle;
    for (int s = 0; s < 3; ++s) results.send(reply("S" + std::to_string(s), offset, 1));
    c->apply_pending_results();
    now += 3s;
  }
  const std::optional<DriftEstimate>& drift = c->verdict().consensus.drift;
  ASSERT_TRUE(drift);
  EXPECT_NEAR(drift->rate, 20e-6, 1e-9);
  EXPECT_EQ(drift->samples, 12u) << "one agreed offset a cycle";
  EXPECT_TRUE(consensus_text(c->verdict().consensus)
                  .ends_with("its clock runs 20.0 ppm slow (1.73 s a day)"))
      << consensus_text(c->verdict().consensus);
  results.send(reply("S0", 0.002, 2));
  c->apply_pending_results();
  EXPECT_FALSE(c->verdict().consensus.drift) << "a new run starts over";
}

TEST(ServerComparisonTest, TheVerdictFollowsTheResultsOfTheCurrentRun) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  auto c = ServerComparison::create(*runtime.value(), servers(4));
  EXPECT_EQ(c->verdict().consensus.kind, Consensus::Kind::NoResults);
  EXPECT_EQ(c->verdict().of("S0").state, VerdictState::Waiting);
  const Sender<ServerResult> results = c->results_sender();
  for (int cycle = 0; cycle < 2; ++cycle) {
    results.send(reply("S0", 0.0001, 1));
    results.send(reply("S1", -0.0001, 1));
    results.send(reply("S2", 0, 1));
    results.send(reply("S3", 0.3, 1));
    c->apply_pending_results();
  }
  EXPECT_EQ(c->current_run(), 1u);
  EXPECT_EQ(c->verdict().of("S2").state, VerdictState::Trusted);
  EXPECT_EQ(c->verdict().of("S3").state, VerdictState::Falseticker);
  EXPECT_EQ(c->verdict().consensus.trusted, 3u);
  EXPECT_EQ(c->verdict().consensus.answering, 4u);
  // One consensus per sample of the run.
  EXPECT_EQ(c->consensus_history().size(), 2u);
  results.send({"S3", "host", Error("no reply"), 1});
  c->apply_pending_results();
  EXPECT_EQ(c->verdict().of("S3").state, VerdictState::Lost);
  EXPECT_EQ(c->consensus_history().size(), 2u) << "a failure adds no sample";

  // A new run: only S0 has answered in it yet; the others wait.
  results.send(reply("S0", 0.002, 2));
  c->apply_pending_results();
  EXPECT_EQ(c->current_run(), 2u);
  EXPECT_EQ(c->verdict().of("S0").state, VerdictState::Trusted);
  EXPECT_EQ(c->verdict().of("S1").state, VerdictState::Waiting);
  EXPECT_EQ(c->verdict().of("S3").state, VerdictState::Waiting);
  EXPECT_EQ(c->verdict().consensus.offset_s, 0.002) << "S0's old samples are not of this run";
  ASSERT_EQ(c->consensus_history().size(), 1u);
  EXPECT_EQ(c->consensus_history().back().trusted, 1u);
}

TEST(ServerComparisonTest, TheRevisionChangesWithAppliedResultsAndRostersOnly) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  // The run's queries wait until released: its roster alone reaches the page.
  std::atomic<bool> release{false};
  PoolResolver resolve = [](std::string_view, std::size_t) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{"192.0.2.1:123", "192.0.2.2:123"};
  };
  auto c = ServerComparison::create(
      *runtime.value(), {{"A", "a"}, {"P", "pool://p.test"}},
      [&](std::string_view, std::chrono::nanoseconds) -> Result<NtpSample> {
        while (!release) std::this_thread::sleep_for(1ms);
        return sample_ahead(0s);
      },
      resolve);
  const Sender<ServerResult> results = c->results_sender();
  // Whether `step` changed the revision.
  const auto changes = [&](auto step) {
    const std::uint64_t before = c->revision();
    step();
    return c->revision() != before;
  };
  EXPECT_FALSE(changes([&] { c->apply_pending_results(); })) << "nothing to apply";
  EXPECT_FALSE(changes([&] { c->maybe_take_snapshot(Clock::now() + 11s); }));
  EXPECT_TRUE(changes([&] {
    results.send(reply("A", 0.001, 1));
    c->apply_pending_results();
  })) << "a sample";
  EXPECT_TRUE(changes([&] {
    results.send({"A", "a", Error("no reply"), 1});
    c->apply_pending_results();
  })) << "a failure";
  EXPECT_FALSE(changes([&] { c->apply_pending_results(); }));
  EXPECT_TRUE(changes([&] {
    c->start_run(RunSettings{1s, 1});
    ASSERT_TRUE(apply_until(*c, [&] { return c->servers().size() == 3; }));
    EXPECT_EQ(c->histories().at("A").samples.size(), 1u) << "no result of the run yet";
  })) << "the run's servers";
  release = true;
  ASSERT_TRUE(apply_until(*c, [&] { return c->run_progress().ended; }));
}

TEST(ServerComparisonTest, SnapshotsEveryTenWholeSecondsKeepTheLastTen) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  // Creation falls between `before` and `after`: bounds that hold however slow
  // the machine is.
  const auto before = Clock::now();
  auto c = ServerComparison::create(*runtime.value(), servers(2), log.fn(0ms, 2s));
  const auto after = Clock::now();
  c->maybe_take_snapshot(before + 9s + 999ms);
  EXPECT_TRUE(c->snapshots().empty());
  c->maybe_take_snapshot(after + 10s);
  ASSERT_EQ(c->snapshots().size(), 1u);
  EXPECT_TRUE(c->snapshots().back().server_times.empty());  // nobody has a sample yet
  const auto t0 = after;

  c->cycle_count = 1;
  c->start_run();
  ASSERT_TRUE(apply_until(*c, [&] { return c->histories().at("S1").last.has_value(); }));
  ASSERT_TRUE(apply_until(*c, [&] { return c->histories().at("S0").last.has_value(); }));
  c->maybe_take_snapshot(t0 + 19s + 999ms);  // 9.999 s after the last one: not yet
  EXPECT_EQ(c->snapshots().size(), 1u);
  for (int i = 0; i < 10; ++i) c->maybe_take_snapshot(t0 + 20s + i * 10s);
  ASSERT_EQ(c->snapshots().size(), 10u);
  const TimeSnapshot& last = c->snapshots().back();
  ASSERT_EQ(last.server_times.size(), 2u);
  const std::int64_t ahead = last.server_times.at("S0").unix_ns() - last.taken_at.unix_ns();
  EXPECT_NEAR(static_cast<double>(ahead), 2e9, 500e6);        // server time = local + offset
  EXPECT_FALSE(c->snapshots().front().server_times.empty());  // the empty first one left
}

// The monitor's run: no cycle count, the interval as given (over the page's
// maximum too), every applied result shown to the caller once, after the verdict
// includes it, with the log's row for it. Ended by the run time's end.
TEST(ServerComparisonTest, AnEndlessRunShowsEachAppliedResultOnceWithItsVerdict) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  auto c = ServerComparison::create(*runtime.value(), servers(2), log.fn(0ms));
  c->start_run(RunSettings{1s, UNTIL_STOPPED});
  std::vector<std::vector<std::string>> rows;
  const auto applied = [&](const ServerResult& r) {
    // The verdict already counts this result: the server is no longer Waiting.
    EXPECT_NE(c->verdict().of(r.label).state, VerdictState::Waiting) << r.label;
    rows.push_back(c->csv_row(r, "T"));
  };
  // Three cycles of two servers: an UNTIL_STOPPED run is not a run of no cycles.
  const auto end = Clock::now() + 20s;
  while (rows.size() < 6 && Clock::now() < end) {
    c->apply_pending_results(applied);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows.size(), log.count());
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 8u);
    EXPECT_EQ(row[0], "T");
    EXPECT_EQ(row[3], "ok");
  }
  c.reset();
  runtime.value().reset();  // the endless run ends with its run time
}

}  // namespace
}  // namespace kestrave

namespace kestrave {
namespace {

TEST(ServerComparisonTest, PoolsAreLookedUpAtTheStartOfEachRun) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.ok());
  QueryLog log;
  std::atomic<int> look_ups{0};
  // The first look-up gives two addresses, the next one three others; "gone"
  // resolves to nothing.
  PoolResolver resolve = [&](std::string_view target,
                             std::size_t) -> Result<std::vector<std::string>> {
    if (target == "gone.test") return Error("name not found");
    if (++look_ups == 1) return std::vector<std::string>{"192.0.2.1:123", "[2001:db8::1]:123"};
    return std::vector<std::string>{"192.0.2.7:123", "192.0.2.8:123", "192.0.2.9:123"};
  };
  auto c = ServerComparison::create(*runtime.value(),
                                    {{"A", "a"}, {"P", "pool://p.test"}, {"G", "pool://gone.test"}},
                                    log.fn(0ms), resolve);
  EXPECT_EQ(c->servers(), c->configured_servers());  // nothing looked up before a run
  c->cycle_interval_secs = 1;
  c->cycle_count = 1;

  c->start_run();
  const std::vector<ServerEntry> first = {{"A", "a"},
                                          {"P 1", "192.0.2.1:123"},
                                          {"P 2", "[2001:db8::1]:123"},
                                          {"G", "pool://gone.test"}};
  ASSERT_TRUE(apply_until(*c, [&] {
    return c->servers() == first && c->histories().at("P 2").last.has_value() &&
           !c->histories().at("G").failure.empty();
  }));
  EXPECT_EQ(c->histories().at("G").failure, "name not found");
  EXPECT_FALSE(c->histories().at("G").last);

  c->start_run();
  const std::vector<ServerEntry> second = {{"A", "a"},
                                           {"P 1", "192.0.2.7:123"},
                                           {"P 2", "192.0.2.8:123"},
                                           {"P 3", "192.0.2.9:123"},
                                           {"G", "pool://gone.test"}};
  ASSERT_TRUE(apply_until(
      *c, [&] { return c->servers() == second && c->histories().at("P 3").last.has_value(); }));
  // Each address was asked on its own; a pool name never reaches the query.
  std::lock_guard lock(log.mutex);
  std::vector<std::string> hosts;
  for (const auto& [host, at] : log.calls) hosts.push_back(host);
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(hosts, (std::vector<std::string>{"192.0.2.1:123", "192.0.2.7:123", "192.0.2.8:123",
                                             "192.0.2.9:123", "[2001:db8::1]:123", "a", "a"}));
}

}  // namespace
}  // namespace kestrave
