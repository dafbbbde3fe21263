#include "milli_clock/sync_worker.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace kestrave {
namespace {

using std::chrono::nanoseconds;
using SteadyClock = std::chrono::steady_clock;

nanoseconds interval_wait(std::uint64_t secs, const SyncTiming& timing) {
  return timing.interval_second * static_cast<std::int64_t>(secs);
}

std::int64_t saturate_to_i64(int128_t v) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp<int128_t>(v, lo, hi));
}

// The query on the run time's blocking pool when there is one, so that a
// network wait never ties up this thread's share of anything else; directly
// otherwise. A job that ends without a result is a failed query.
Result<NtpSample> run_query(const SyncContext& ctx, const std::string& host) {
  if (ctx.runtime == nullptr) return ctx.query(host, ctx.timing.query_timeout);
  auto result = ctx.runtime->wait_blocking(
      [&ctx, &host] { return ctx.query(host, ctx.timing.query_timeout); });
  if (!result) return Error("the query job ended without a result");
  return std::move(*result);
}

}  // namespace

std::uint64_t clamp_interval(std::uint64_t secs, const SyncTiming& timing) {
  return std::clamp(secs, timing.min_interval_secs, timing.max_interval_secs);
}

std::uint32_t rtt_ms_from_delay(int128_t delay_ns) {
  if (delay_ns <= 0) return 0;
  const int128_t ms = delay_ns / 1'000'000;
  return static_cast<std::uint32_t>(
      std::min<int128_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

void set_next_sync(ClockShared& shared, nanoseconds delay) {
  const auto at = SteadyClock::now() + delay;
  std::lock_guard lock(shared.state_mutex);
  shared.state.next_sync = at;
}

void sync_once(SyncContext& ctx, SyncSchedule& schedule) {
  ClockShared& shared = ctx.shared;
  const std::string& host = shared.servers[schedule.server].host;
  const nanoseconds interval = interval_wait(schedule.interval_secs, ctx.timing);

  if (is_system_host(host)) {
    // The computer's own clock: nothing to ask, nothing to correct.
    shared.offset_ns.store(0);
    const auto now = LocalDateTime::now();
    {
      std::lock_guard lock(shared.state_mutex);
      shared.state.last_sync = now;
      shared.state.rtt_ms.reset();
      shared.state.error.reset();
      shared.state.next_sync = SteadyClock::now() + interval;
    }
    schedule.wait = interval;
    return;
  }

  Result<NtpSample> sample = run_query(ctx, host);
  if (sample.ok()) {
    const OffsetAndDelay od = offset_and_delay(sample.value());
    const std::uint32_t rtt = rtt_ms_from_delay(od.delay_ns);
    shared.offset_ns.store(saturate_to_i64(od.offset_ns));
    const auto now = LocalDateTime::now();
    std::lock_guard lock(shared.state_mutex);
    shared.state.last_sync = now;
    shared.state.rtt_ms = rtt;
    shared.state.error.reset();
  } else {
    // The reason is not shown; the last good offset stays in force.
    std::lock_guard lock(shared.state_mutex);
    shared.state.error = std::string(QUERY_FAILED_TEXT);
  }

  // A failure has no faster retry of its own: it follows the same schedule.
  if (schedule.quick_syncs_left > 0) {
    --schedule.quick_syncs_left;
    schedule.wait = ctx.timing.quick_spacing;
  } else {
    schedule.wait = interval;
  }
  set_next_sync(shared, schedule.wait);
}

void run_sync_worker(Receiver<ClockCommand> commands, SyncContext ctx, std::size_t start_index,
                     std::uint64_t start_interval_secs) {
  const std::size_t last = ctx.shared.servers.size() - 1;
  SyncSchedule schedule;
  schedule.server = std::min(start_index, last);
  schedule.interval_secs = clamp_interval(start_interval_secs, ctx.timing);
  schedule.quick_syncs_left = QUICK_SYNCS;
  schedule.wait = nanoseconds(0);

  for (;;) {
    Received<ClockCommand> received = commands.receive_for(schedule.wait);
    if (received.closed) return;
    if (!received.value) {
      sync_once(ctx, schedule);
      continue;
    }
    bool shutdown = false;
    std::visit(
        [&](const auto& cmd) {
          using C = std::decay_t<decltype(cmd)>;
          if constexpr (std::is_same_v<C, ClockCommand::SelectServer>) {
            schedule.server = std::min(cmd.index, last);
            set_next_sync(ctx.shared, nanoseconds(0));
            schedule.quick_syncs_left = QUICK_SYNCS;
          } else if constexpr (std::is_same_v<C, ClockCommand::SyncNow>) {
            schedule.quick_syncs_left = std::max(schedule.quick_syncs_left, 1);
            set_next_sync(ctx.shared, nanoseconds(0));
          } else if constexpr (std::is_same_v<C, ClockCommand::SetInterval>) {
            schedule.interval_secs = clamp_interval(cmd.seconds, ctx.timing);
            set_next_sync(ctx.shared, interval_wait(schedule.interval_secs, ctx.timing));
          } else {
            shutdown = true;
          }
        },
        received.value->action);
    if (shutdown) return;
    // Synchronise at once, unless more commands are already queued.
    schedule.wait = nanoseconds(0);
  }
}

}  // namespace kestrave
