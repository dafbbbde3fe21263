#include "milli_clock/sync_worker.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "ntp/query_failure.h"
#include "nts/failure_summary.h"

namespace kestrave {
namespace {

using std::chrono::nanoseconds;

std::vector<bool> system_entries(const std::vector<ServerEntry>& servers) {
  std::vector<bool> out;
  for (const ServerEntry& s : servers) out.push_back(is_system_host(s.host));
  return out;
}

// The plan's event for a command; none for `Shutdown`.
std::optional<SyncEvent> plan_event(const ClockCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<SyncEvent> {
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, ClockCommand::Shutdown>) {
          return std::nullopt;
        } else {
          return c;
        }
      },
      command.action);
}

void publish_next_sync(ClockShared& shared, const SyncPlan& plan) {
  std::lock_guard lock(shared.state_mutex);
  shared.state.next_sync = plan.next_sync();
  shared.state.quick_sync_next = plan.quick_sync_next();
}

}  // namespace

NtpQueryFn on_blocking_pool(Runtime* runtime, NtpQueryFn query) {
  if (runtime == nullptr) return query;
  return [runtime, query = std::move(query)](std::string_view host,
                                             nanoseconds timeout) -> Result<NtpSample> {
    auto result = runtime->wait_blocking([&] { return query(host, timeout); });
    if (!result) return Error("the query job ended without a result");
    return std::move(*result);
  };
}

std::uint64_t rtt_us_from_delay(int128_t delay_ns) {
  if (delay_ns <= 0) return 0;
  const int128_t us = delay_ns / 1'000;
  return static_cast<std::uint64_t>(
      std::min<int128_t>(us, std::numeric_limits<std::uint64_t>::max()));
}

void sync_once(SyncContext& ctx, std::size_t server) {
  ClockShared& shared = ctx.shared;
  const std::string& host = shared.servers[server].host;

  if (is_system_host(host)) {
    // The computer's own clock: nothing to ask, nothing to correct.
    shared.offset_ns.store(0);
    const auto now = LocalDateTime::now();
    std::lock_guard lock(shared.state_mutex);
    shared.state.last_sync = now;
    shared.state.rtt_us.reset();
    shared.state.authenticated = false;
    shared.state.error.reset();
    shared.state.failure_reason.clear();
    shared.state.failure_detail.clear();
    return;
  }

  Result<NtpSample> sample = ctx.query(host, ctx.timing.query_timeout);
  if (sample.ok()) {
    const OffsetAndDelay od = offset_and_delay(sample.value());
    const std::uint64_t rtt = rtt_us_from_delay(od.delay_ns);
    shared.offset_ns.store(saturate_to_i64(od.offset_ns));
    const auto now = LocalDateTime::now();
    std::lock_guard lock(shared.state_mutex);
    shared.state.last_sync = now;
    shared.state.rtt_us = rtt;
    shared.state.authenticated = sample.value().authenticated;
    shared.state.error.reset();
    shared.state.failure_reason.clear();
    shared.state.failure_detail.clear();
  } else {
    // The status line names the reason in a few words; the whole error shows
    // when it is hovered. The last good offset stays in force.
    std::string reason = short_failure_reason(sample.error());
    std::string detail = sample.error().chain();
    std::lock_guard lock(shared.state_mutex);
    shared.state.error = std::string(QUERY_FAILED_TEXT);
    shared.state.failure_reason = std::move(reason);
    shared.state.failure_detail = std::move(detail);
  }
}

void run_sync_worker(Receiver<ClockCommand> commands, SyncContext ctx, std::size_t start_index,
                     std::uint64_t start_interval_secs) {
  SyncPlan plan(system_entries(ctx.shared.servers), start_index, start_interval_secs, ctx.timing);
  SyncPlan::Step step = plan.on(SyncStarted{}, MonoClock::now());
  for (;;) {
    if (step.sync) {
      sync_once(ctx, plan.server());
      step = plan.on(SyncFinished{}, MonoClock::now());
      publish_next_sync(ctx.shared, plan);
      continue;
    }
    const nanoseconds wait = std::max(nanoseconds(0), step.wait_until - MonoClock::now());
    Received<ClockCommand> received = commands.receive_for(wait);
    if (received.closed) return;
    if (!received.value) {
      step = plan.on(SyncWaitEnded{}, MonoClock::now());
      continue;
    }
    const std::optional<SyncEvent> event = plan_event(*received.value);
    if (!event) return;
    step = plan.on(*event, MonoClock::now());
    publish_next_sync(ctx.shared, plan);
  }
}

}  // namespace kestrave
