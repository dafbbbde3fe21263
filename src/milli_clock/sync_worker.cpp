#include "milli_clock/sync_worker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "compare/reply_sanity.h"
#include "compare/sample_from_reply.h"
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

double monotonic_seconds(MonoClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::optional<KissCode> sync_once(SyncContext& ctx, std::size_t server, ServerTrack& track) {
  ClockShared& shared = ctx.shared;
  const std::string& host = shared.servers[server].host;
  {
    // A read of the kernel's or Windows' state: no waiting on anything.
    SystemClockStatus system = ctx.read_system_clock();
    std::lock_guard lock(shared.state_mutex);
    shared.state.system_clock = std::move(system);
  }

  if (is_system_host(host)) {
    // The computer's own clock: nothing to ask, nothing to correct.
    track.restart();
    shared.offset_ns.store(0);
    const auto now = LocalDateTime::now();
    std::lock_guard lock(shared.state_mutex);
    shared.state.last_sync = now;
    shared.state.rtt_us.reset();
    shared.state.authenticated = false;
    shared.state.error.reset();
    shared.state.failure_reason.clear();
    shared.state.failure_detail.clear();
    shared.state.tracked.reset();
    return std::nullopt;
  }

  Result<NtpSample> outcome = ctx.query(host, ctx.timing.query_timeout);
  const double arrived_s = monotonic_seconds(MonoClock::now());
  std::optional<std::string> unfit;
  if (outcome.ok()) {
    const ComparisonSample reply = sample_from_reply(outcome.value());
    unfit = unsynchronised_reason(reply);
    if (!unfit && track.add(reply, arrived_s)) {
      const std::uint64_t rtt = rtt_us_from_delay(offset_and_delay(outcome.value()).delay_ns);
      const std::optional<TrackedClock> tracked = track.clock();
      shared.offset_ns.store(
          saturate_to_i64(static_cast<int128_t>(std::llround(tracked->newest.offset_s * 1e9))));
      const auto now = LocalDateTime::now();
      std::lock_guard lock(shared.state_mutex);
      shared.state.last_sync = now;
      shared.state.rtt_us = rtt;
      shared.state.authenticated = outcome.value().authenticated;
      shared.state.error.reset();
      shared.state.failure_reason.clear();
      shared.state.failure_detail.clear();
      shared.state.tracked = tracked;
      return std::nullopt;
    }
    if (!unfit) unfit = "its reply gave no usable offset";
  } else if (outcome.error().kind() == make_error_code(QueryFailure::ClockStepped)) {
    // What was measured before the step says nothing of the clock after it.
    track.restart();
  }
  // The status line names the reason in a few words; the whole error shows
  // when it is hovered. The last good offset stays in force.
  std::string reason =
      unfit ? std::string(UNSYNCHRONISED_REPLY_TEXT) : short_failure_reason(outcome.error());
  std::string detail = unfit ? std::move(*unfit) : outcome.error().chain();
  std::lock_guard lock(shared.state_mutex);
  shared.state.error = std::string(QUERY_FAILED_TEXT);
  shared.state.failure_reason = std::move(reason);
  shared.state.failure_detail = std::move(detail);
  shared.state.tracked = track.clock();
  return outcome.ok() ? std::nullopt : kiss_code(outcome.error());
}

void run_sync_worker(Receiver<ClockCommand> commands, SyncContext ctx, std::size_t start_index,
                     std::uint64_t start_interval_secs) {
  SyncPlan plan(system_entries(ctx.shared.servers), start_index, start_interval_secs, ctx.timing);
  SyncPlan::Step step = plan.on(SyncStarted{}, MonoClock::now());
  ServerTrack track;
  std::size_t tracked_server = plan.server();
  for (;;) {
    if (step.sync) {
      if (plan.server() != tracked_server) {
        track.restart();
        tracked_server = plan.server();
      }
      const std::optional<KissCode> kiss = sync_once(ctx, plan.server(), track);
      const std::optional<TrackedClock> tracked = track.clock();
      step = plan.on(SyncFinished{.drift_known = tracked && tracked->drift,
                                  .asked_for_less = kiss == KISS_RATE,
                                  .refused = kiss && refuses_service(*kiss)},
                     MonoClock::now());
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
