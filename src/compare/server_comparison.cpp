#include "compare/server_comparison.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "compare/clock_filter.h"
#include "compare/polite_polling.h"
#include "compare/reply_field_texts.h"
#include "compare/run_servers.h"
#include "compare/sample_from_reply.h"
#include "compare/time_of_day.h"
#include "ntp/query_failure.h"
#include "nts/query_server.h"

namespace kestrave {
namespace {

NtpQueryFn or_default(NtpQueryFn query) {
  if (query) return query;
  return [](std::string_view host, std::chrono::nanoseconds timeout) {
    return query_server(host, timeout);
  };
}

PoolResolver or_default(PoolResolver resolve) {
  if (resolve) return resolve;
  return resolve_pool;
}

}  // namespace

RunSettings clamp_run_settings(std::uint32_t interval_secs, std::uint32_t cycle_count) {
  return {
      std::chrono::seconds(std::clamp<std::uint32_t>(interval_secs, 1, MAX_CYCLE_INTERVAL_SECS)),
      std::clamp<std::uint32_t>(cycle_count, 1, MAX_CYCLE_COUNT)};
}

Result<std::unique_ptr<ServerComparison>> ServerComparison::create(Runtime& runtime) {
  Result<std::vector<ServerEntry>> servers = load_server_list(false);
  if (!servers) return servers.error();
  return create(runtime, std::move(servers).value());
}

std::unique_ptr<ServerComparison> ServerComparison::create(Runtime& runtime,
                                                           std::vector<ServerEntry> servers,
                                                           NtpQueryFn query, PoolResolver resolve) {
  return std::unique_ptr<ServerComparison>(new ServerComparison(
      runtime, std::move(servers), or_default(std::move(query)), or_default(std::move(resolve))));
}

ServerComparison::ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers,
                                   NtpQueryFn query, PoolResolver resolve)
    : ServerComparison(runtime, std::move(servers), std::move(query), std::move(resolve),
                       make_channel<ServerResult>(), make_channel<RunRoster>()) {}

ServerComparison::ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers,
                                   NtpQueryFn query, PoolResolver resolve, ResultChannel channel,
                                   RosterChannel rosters)
    : runtime_(runtime),
      configured_(std::move(servers)),
      servers_(configured_),
      query_(std::move(query)),
      resolve_(std::move(resolve)),
      last_snapshot_at_(MonoClock::now()),
      results_tx_(std::move(channel.first)),
      results_rx_(std::move(channel.second)),
      rosters_tx_(std::move(rosters.first)),
      rosters_rx_(std::move(rosters.second)),
      run_queue_(std::make_shared<RunQueue>()),
      outstanding_(std::make_shared<OutstandingQueries>(run_server_slots(configured_))) {
  for (const ServerEntry& s : servers_) histories_.try_emplace(s.label);
}

void ServerComparison::apply_pending_rosters() {
  for (;;) {
    Received<RunRoster> r = rosters_rx_.try_receive();
    if (!r.value) break;
    roster_run_ = r.value->run;
    servers_ = std::move(r.value->servers);
    ++revision_;
    // A pool's addresses of earlier runs keep their histories for the charts.
    for (const ServerEntry& s : servers_) histories_.try_emplace(s.label);
  }
}

void ServerComparison::set_csv_logging(bool on, const LocalDateTime& now) {
  if (!on) {
    if (!csv_log_) return;
    const Status closed = csv_log_->close();
    csv_log_.reset();
    if (!closed) stop_logging_with(closed.error());
    return;
  }
  if (csv_log_) return;
  Result<std::unique_ptr<CsvLog>> log = CsvLog::create_next(now);
  if (!log) {
    stop_logging_with(log.error());
    return;
  }
  csv_log_ = std::move(log).value();
  csv_error_.clear();
}

void ServerComparison::stop_logging_with(const Error& error) {
  csv_log_.reset();
  csv_error_ = "Log CSV: " + error.chain();
}

void ServerComparison::log_result(const ServerResult& result, const std::string& time) {
  if (Status s = csv_log_->append(csv_row(result, time)); !s) stop_logging_with(s.error());
}

std::vector<std::string> ServerComparison::csv_row(const ServerResult& result,
                                                   const std::string& time) const {
  const ServerVerdict& verdict = verdict_.of(result.label);
  std::vector<std::string> row{time, result.label, result.host};
  if (result.outcome) {
    const ComparisonSample& s = result.outcome.value();
    row.insert(
        row.end(),
        {"ok", format_fixed3(s.offset_s * 1000), format_fixed3(s.delay_s * 1000),
         std::to_string(s.stratum), std::string(verdict_word(verdict.state)),
         format_fixed3(s.server.root_delay_s * 1000),
         format_fixed3(s.server.root_dispersion_s * 1000),
         verdict.root_distance_s ? format_fixed3(*verdict.root_distance_s * 1000) : "",
         std::to_string(s.server.leap), reference_id_text(s.stratum, s.server.reference_id)});
  } else {
    row.insert(row.end(), {failure_reason(result.outcome.error()), "", "", "",
                           std::string(verdict_word(verdict.state)), "", "", "", "", ""});
  }
  return row;
}

void ServerComparison::apply_pending_results(
    const std::function<void(const ServerResult&)>& applied_each) {
  bool applied = false;
  std::string now;  // the local time of this batch of results, for the log
  apply_pending_rosters();
  for (;;) {
    Received<ServerResult> r = results_rx_.try_receive();
    if (!r.value) break;
    // A run sends its roster before its first result: it is there by now.
    if (r.value->run > roster_run_) apply_pending_rosters();
    if (!applied && csv_log_) now = iso8601_millis(LocalDateTime::now());
    applied = true;
    // The first result of a newer run starts every server's statistics afresh.
    if (r.value->run > current_run_) {
      current_run_ = r.value->run;
      run_starts_.insert_or_assign(current_run_, LocalDateTime::now());
      for (auto& [label, h] : histories_) h.stats.reset();
      consensus_history_.clear();
      consensus_track_.restart();
      consensus_fed_at_.reset();
    }
    apply_server_result(histories_, *r.value);
    if (csv_log_ || applied_each) to_log_.push_back(std::move(*r.value));
  }
  if (!applied) return;
  ++revision_;
  update_verdict();
  // Logged once the verdict includes them: each row says its server's verdict as
  // it stands with that result. What was applied is in the file at once.
  for (const ServerResult& r : to_log_) {
    if (csv_log_) log_result(r, now);
  }
  if (!to_log_.empty() && csv_log_) {
    if (Status s = csv_log_->flush(); !s) stop_logging_with(s.error());
  }
  if (applied_each) {
    for (const ServerResult& r : to_log_) applied_each(r);
  }
  to_log_.clear();
}

void ServerComparison::update_verdict() {
  verdict_ = decide_verdict(histories_, current_run_);
  if (verdict_.consensus.kind == Consensus::Kind::NoResults) return;
  Consensus& c = verdict_.consensus;
  const MonoClock::time_point now = monotonic();
  if (c.kind == Consensus::Kind::Agreed &&
      (!consensus_fed_at_ ||
       now - *consensus_fed_at_ >=
           std::chrono::seconds(std::max<std::uint32_t>(cycle_interval_secs, 1)))) {
    consensus_fed_at_ = now;
    consensus_track_.add({std::chrono::duration<double>(now.time_since_epoch()).count(), c.offset_s,
                          std::max(c.error_s, MIN_ROOT_DISTANCE_S)});
  }
  if (const std::optional<TrackedClock> tracked = consensus_track_.clock())
    c.drift = tracked->drift;
  std::size_t samples = 0;  // of the run, by the server with the most
  for (const auto& [label, h] : histories_) {
    if (h.run == current_run_) samples = std::max(samples, h.run_samples);
  }
  // One entry per sample of the run, the newest replaced until the next comes.
  if (consensus_history_.empty()) consensus_history_.push_back(verdict_.consensus);
  while (consensus_history_.size() < samples) consensus_history_.push_back(verdict_.consensus);
  consensus_history_.back() = verdict_.consensus;
  while (consensus_history_.size() > HISTORY_LIMIT) consensus_history_.pop_front();
}

void ServerComparison::maybe_take_snapshot(MonoClock::time_point now) {
  const auto elapsed = std::chrono::floor<std::chrono::seconds>(
      std::max(now - last_snapshot_at_, MonoClock::duration::zero()));
  if (elapsed < std::chrono::seconds(10)) return;
  last_snapshot_at_ = now;
  std::map<std::string, LocalDateTime> times;
  for (const ServerEntry& s : servers_) {
    const auto it = histories_.find(s.label);
    if (it != histories_.end() && it->second.last) {
      times.insert_or_assign(s.label, server_time(it->second.last->offset_s));
    }
  }
  snapshots_.push_back({.taken_at = LocalDateTime::now(), .server_times = std::move(times)});
  if (snapshots_.size() > SNAPSHOTS_KEPT) snapshots_.pop_front();
}

// Runs waiting for their turn, in the order they were started. One task at a time
// takes them from the front, so a run never begins before an earlier one ends
// (tasks spawned one after the other may begin in either order).
struct ServerComparison::RunQueue {
  struct Waiting {
    std::shared_ptr<Run> run;
    RunSettings settings;
  };
  std::mutex mutex;
  std::deque<Waiting> waiting;
  bool taking = false;  // a task is taking runs from the queue
};

struct ServerComparison::WaitingQuery {
  std::size_t index;
  std::uint32_t cycle;
  OutstandingQueries::Claim claim;
};

struct ServerComparison::Run {
  Runtime& runtime;
  std::vector<ServerEntry> configured;
  PoolResolver resolve;
  Sender<ServerResult> results;
  Sender<RunRoster> rosters;
  // Shared by all runs: a query of an earlier run still counts.
  std::shared_ptr<OutstandingQueries> outstanding;
  NtpQueryFn query;
  std::uint64_t id;
  // Servers of its cycles waiting for a lane, oldest first, and the lanes running.
  std::mutex lanes_mutex{};
  std::deque<WaitingQuery> waiting{};
  std::size_t lanes = 0;
  // Set as the run starts, before its first query.
  std::vector<RunServer> servers{};
  // The run's loop reads it, the queries' ends write it, on any thread.
  std::mutex polling_mutex{};
  PolitePolling polling{0};
  // How far it is, for the page: written by the run's loop and queries, read on
  // the GUI thread.
  std::uint32_t cycles = 0;
  std::atomic<std::uint32_t> cycles_begun{0};
  std::atomic<std::size_t> in_flight{0};
  std::atomic<bool> loop_over{false};
  // Runs up to this id end after their queries in flight (shared by all runs).
  std::shared_ptr<std::atomic<std::uint64_t>> stop_through{};
};

void ServerComparison::start_run() {
  start_run(clamp_run_settings(cycle_interval_secs, cycle_count));
}

void ServerComparison::start_run(RunSettings settings) {
  auto run = std::shared_ptr<Run>(new Run{runtime_, configured_, resolve_, results_tx_, rosters_tx_,
                                          outstanding_, query_, ++runs_started_});
  run->cycles = settings.cycles;
  run->stop_through = stop_through_;
  newest_run_ = run;
  bool start_taker = false;
  {
    std::lock_guard lock(run_queue_->mutex);
    run_queue_->waiting.push_back({std::move(run), settings});
    start_taker = !std::exchange(run_queue_->taking, true);
  }
  if (start_taker) runtime_.spawn([queue = run_queue_] { return run_in_turn(queue); });
}

Task<void> ServerComparison::run_in_turn(std::shared_ptr<RunQueue> queue) {
  for (;;) {
    RunQueue::Waiting next;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->waiting.empty()) {
        queue->taking = false;
        co_return;
      }
      next = std::move(queue->waiting.front());
      queue->waiting.pop_front();
    }
    co_await run_comparison(std::move(next.run), next.settings);
  }
}

ServerComparison::RunProgress ServerComparison::run_progress() const {
  if (!newest_run_) return {};
  const Run& run = *newest_run_;
  const bool loop_over = run.loop_over.load();
  return {.run = run.id,
          .cycle = run.cycles_begun.load(),
          .cycles = run.cycles,
          .ended = loop_over && run.in_flight.load() == 0,
          .stopped = run.id <= stop_through_->load()};
}

void ServerComparison::stop_runs() {
  stop_through_->store(runs_started_);
}

std::optional<LocalDateTime> ServerComparison::run_started_at(std::uint64_t run) const {
  const auto it = run_starts_.find(run);
  if (it == run_starts_.end()) return std::nullopt;
  return it->second;
}

Task<void> ServerComparison::run_comparison(std::shared_ptr<Run> run, RunSettings settings) {
  // However it ends, the page learns that its cycles are over.
  struct LoopOver {
    Run& run;
    ~LoopOver() { run.loop_over.store(true); }
  } loop_over{*run};
  if (run->id <= run->stop_through->load()) co_return;  // stopped before its turn came
  // Pools are looked up as each run starts, since the addresses behind a name
  // change; the look-up blocks, so it runs on the blocking pool.
  std::optional<std::vector<RunServer>> servers;
  if (run_server_slots(run->configured) == run->configured.size()) {
    servers = run_servers(run->configured, run->resolve);  // no pool: nothing to look up
  } else {
    auto look_up = [configured = run->configured, resolve = run->resolve] {
      return run_servers(configured, resolve);
    };
    servers = co_await run->runtime.run_blocking(std::move(look_up));
    if (!servers) co_return;  // the run time is stopping
  }
  {
    std::lock_guard lock(run->polling_mutex);
    run->servers = std::move(*servers);
    run->polling = PolitePolling(run->servers.size());
  }
  run->rosters.send({.run = run->id, .servers = entries_of(run->servers)});
  for (const RunServer& s : run->servers) {
    if (s.unresolved) run->results.send({s.entry.label, s.entry.host, *s.unresolved, run->id});
  }
  const std::size_t n = run->servers.size();
  std::size_t start = 0;
  for (std::uint32_t cycle = 0; settings.cycles == UNTIL_STOPPED || cycle < settings.cycles;
       ++cycle) {
    if (run->id <= run->stop_through->load()) break;  // stopped: what is in flight reports
    run->cycles_begun.store(cycle + 1);
    const auto t0 = MonoClock::now();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t index = (start + i) % n;
      if (run->servers[index].unresolved) continue;
      {
        std::lock_guard lock(run->polling_mutex);
        if (!run->polling.due(index, cycle)) continue;
      }
      OutstandingQueries::Claim claim =
          OutstandingQueries::try_claim(run->outstanding, run->servers[index].slot);
      if (!claim) continue;  // its previous query has not finished: skipped this cycle
      run->in_flight.fetch_add(1);
      std::lock_guard lock(run->lanes_mutex);
      run->waiting.push_back({index, cycle, std::move(claim)});
    }
    std::size_t new_lanes = 0;
    {
      std::lock_guard lock(run->lanes_mutex);
      // A lane busy with a server that does not answer helps none of them.
      new_lanes = std::min(COMPARISON_QUERIES_IN_FLIGHT - run->lanes, run->waiting.size());
      run->lanes += new_lanes;
    }
    for (std::size_t l = 0; l < new_lanes; ++l) {
      run->runtime.spawn([run]() -> Task<void> {
        auto lane = [run] {
          query_lane(*run);
          return true;
        };
        co_await run->runtime.run_blocking(std::move(lane));
      });
    }
    start = n == 0 ? 0 : (start + 1) % n;
    const auto spent = MonoClock::now() - t0;
    if (spent < settings.interval) co_await sleep_for(settings.interval - spent);
  }
}

void ServerComparison::query_lane(Run& run) {
  for (;;) {
    std::optional<WaitingQuery> next;
    {
      std::lock_guard lock(run.lanes_mutex);
      if (run.waiting.empty() || run.runtime.stopping()) {
        --run.lanes;
        return;
      }
      next.emplace(std::move(run.waiting.front()));
      run.waiting.pop_front();
    }
    query_server(run, std::move(*next));
  }
}

void ServerComparison::query_server(Run& run, WaitingQuery query) {
  const std::size_t index = query.index;
  const ServerEntry& server = run.servers[index].entry;
  std::optional<Result<NtpSample>> outcome;
  try {
    outcome.emplace(run.query(server.host, COMPARISON_QUERY_TIMEOUT));
  } catch (...) {
  }
  ServerResult result{server.label, server.host, Error("query failed"), run.id};
  // Without an outcome the query threw: "query failed" stays.
  if (outcome && outcome->ok()) {
    result.outcome = sample_from_reply(outcome->value());
  } else if (outcome) {
    result.outcome = outcome->error();
  }
  {
    std::lock_guard lock(run.polling_mutex);
    run.polling.on_result(index, query.cycle,
                          outcome && !outcome->ok() ? kiss_code(outcome->error()) : std::nullopt);
  }
  run.results.send(std::move(result));  // dropped when the comparison is gone
  query.claim = {};                     // the server may be queried again
  run.in_flight.fetch_sub(1);           // after its result is on its way
}

}  // namespace kestrave
