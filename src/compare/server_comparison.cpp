#include "compare/server_comparison.h"

#include <algorithm>

#include "compare/time_of_day.h"
#include "nts/query_server.h"
#include "runtime/async_semaphore.h"

namespace kestrave {
namespace {

NtpQueryFn or_default(NtpQueryFn query) {
  if (query) return query;
  return [](std::string_view host, std::chrono::nanoseconds timeout) {
    return query_server(host, timeout);
  };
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
                                                           NtpQueryFn query) {
  return std::unique_ptr<ServerComparison>(
      new ServerComparison(runtime, std::move(servers), or_default(std::move(query))));
}

ServerComparison::ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers,
                                   NtpQueryFn query)
    : ServerComparison(runtime, std::move(servers), std::move(query),
                       make_channel<ServerResult>()) {}

ServerComparison::ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers,
                                   NtpQueryFn query, ResultChannel channel)
    : runtime_(runtime),
      servers_(std::move(servers)),
      query_(std::move(query)),
      last_snapshot_at_(MonoClock::now()),
      results_tx_(std::move(channel.first)),
      results_rx_(std::move(channel.second)),
      outstanding_(std::make_shared<OutstandingQueries>(servers_.size())) {
  for (const ServerEntry& s : servers_) histories_.try_emplace(s.label);
}

void ServerComparison::start_run() {
  const RunSettings run = clamp_run_settings(cycle_interval_secs, cycle_count);
  runtime_.spawn([&runtime = runtime_, servers = servers_, results = results_tx_, lock = run_lock_,
                  outstanding = outstanding_, run, query = query_]() {
    return run_comparison(runtime, servers, results, lock, outstanding, run.interval, run.cycles,
                          query);
  });
}

void ServerComparison::apply_pending_results() {
  for (;;) {
    Received<ServerResult> r = results_rx_.try_receive();
    if (!r.value) return;
    apply_server_result(histories_, *r.value);
  }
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

Task<void> ServerComparison::run_comparison(Runtime& runtime, std::vector<ServerEntry> servers,
                                            Sender<ServerResult> results,
                                            std::shared_ptr<AsyncMutex> run_lock,
                                            std::shared_ptr<OutstandingQueries> outstanding,
                                            std::chrono::seconds interval, std::uint32_t cycles,
                                            NtpQueryFn query) {
  const AsyncMutex::Guard guard = co_await run_lock->lock();
  auto permits = std::make_shared<AsyncSemaphore>(COMPARISON_QUERIES_IN_FLIGHT);
  const std::size_t n = servers.size();
  std::size_t start = 0;
  for (std::uint32_t cycle = 0; cycle < cycles; ++cycle) {
    const auto t0 = MonoClock::now();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t index = (start + i) % n;
      OutstandingQueries::Claim claim = OutstandingQueries::try_claim(outstanding, index);
      if (!claim) continue;  // its previous query has not finished: skipped this cycle
      runtime.spawn([&runtime, server = servers[index], claim = std::move(claim), permits, results,
                     query]() mutable {
        return query_server(runtime, server, std::move(claim), permits, results, query);
      });
    }
    start = n == 0 ? 0 : (start + 1) % n;
    const auto spent = MonoClock::now() - t0;
    if (spent < interval) co_await sleep_for(interval - spent);
  }
}

Task<void> ServerComparison::query_server(Runtime& runtime, ServerEntry server,
                                          OutstandingQueries::Claim claim,
                                          std::shared_ptr<AsyncSemaphore> permits,
                                          Sender<ServerResult> results, NtpQueryFn query) {
  const AsyncSemaphore::Permit permit = co_await permits->acquire();
  // A named job: g++ 12 destroys a temporary of a co_await expression twice.
  auto job = [query, host = server.host] { return query(host, COMPARISON_QUERY_TIMEOUT); };
  const std::optional<Result<NtpSample>> outcome = co_await runtime.run_blocking(std::move(job));
  ServerResult result{server.label, server.host, Error("")};
  if (!outcome) {
    result.outcome = Error("query failed");  // the job threw or the run time stopped
  } else if (outcome->ok()) {
    const OffsetAndDelay od = offset_and_delay(outcome->value());
    result.outcome = ComparisonSample{.offset_s = static_cast<double>(od.offset_ns) / 1e9,
                                      .delay_s = static_cast<double>(od.delay_ns) / 1e9,
                                      .stratum = outcome->value().stratum,
                                      .authenticated = outcome->value().authenticated};
  } else {
    result.outcome = outcome->error();
  }
  results.send(std::move(result));  // dropped when the comparison is gone
  claim = {};                       // the server may be queried again
}

}  // namespace kestrave
