#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "config/settings_file.h"
#include "milli_clock/clock_command.h"
#include "milli_clock/clock_sync_state.h"
#include "milli_clock/server_track.h"
#include "milli_clock/sync_plan.h"
#include "ntp/ntp.h"
#include "ntp/query_failure.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace kestrave {

inline constexpr std::string_view QUERY_FAILED_TEXT = "query failed";
// The status line's reason for a reply the server marks as unfit to use.
inline constexpr std::string_view UNSYNCHRONISED_REPLY_TEXT = "server not synchronised";

// What the clock and its worker share. The server list never changes; the
// offset is read every frame without a lock; the rest sits under `state_mutex`,
// which is held only to copy a few fields, never across a query or a wait.
struct ClockShared {
  explicit ClockShared(std::vector<ServerEntry> list) : servers(std::move(list)) {}

  const std::vector<ServerEntry> servers;  // never empty
  // The newest filtered offset; the state's `tracked` moves it on between
  // synchronisations.
  std::atomic<std::int64_t> offset_ns{0};
  mutable std::mutex state_mutex;
  ClockSyncState state;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Everything the worker needs besides its channel.
struct SyncContext {
  ClockShared& shared;
  NtpQueryFn query;
  SyncTiming timing;
  // Asks the system's own time service; read only.
  std::function<SystemClockStatus()> read_system_clock = read_system_clock_status;
};

// `query` run on the run time's blocking pool, so that a network wait never ties
// up the calling thread's share of anything else; `query` itself without a run
// time. A job that ends without a result is a failed query.
NtpQueryFn on_blocking_pool(Runtime* runtime, NtpQueryFn query);

// Round trip in whole microseconds: 0 when the delay is zero or negative,
// saturating at the top of the 64-bit range.
std::uint64_t rtt_us_from_delay(int128_t delay_ns);

// Monotonic seconds of `t`, as the clock's tracking counts them.
double monotonic_seconds(MonoClock::time_point t);

// One query of a synchronisation with entry `server`: asks it (the computer's
// own clock is not asked), gives a good reply to `track` and publishes the
// offset and the state. A new server, or a step of this computer's clock seen
// during the exchange, restarts the track. Returns the Kiss-o'-Death code the
// server answered with, if it did.
std::optional<KissCode> sync_once(SyncContext& ctx, std::size_t server, ServerTrack& track);

// The worker thread's body: synchronises at once, then obeys commands and the
// plan until `Shutdown` or until every sender of `commands` is gone.
void run_sync_worker(Receiver<ClockCommand> commands, SyncContext ctx, std::size_t start_index,
                     std::uint64_t start_interval_secs);

}  // namespace kestrave
