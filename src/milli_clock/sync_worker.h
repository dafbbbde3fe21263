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
#include "ntp/ntp.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace kestrave {

inline constexpr std::uint64_t DEFAULT_SYNC_INTERVAL_SECS = 600;
// Quick synchronisations after the first one, at start and after a server change.
inline constexpr int QUICK_SYNCS = 3;
inline constexpr std::string_view QUERY_FAILED_TEXT = "query failed";

// The worker's timing. Tests shrink it; the program uses the defaults.
struct SyncTiming {
  std::chrono::nanoseconds quick_spacing = std::chrono::seconds(2);
  // How long one second of the interval lasts.
  std::chrono::nanoseconds interval_second = std::chrono::seconds(1);
  std::uint64_t min_interval_secs = 60;
  std::uint64_t max_interval_secs = 86'400;
  std::chrono::nanoseconds query_timeout = std::chrono::seconds(3);
};

using NtpQueryFn =
    std::function<Result<NtpSample>(std::string_view host, std::chrono::nanoseconds timeout)>;

// What the clock and its worker share. The server list never changes; the
// offset is read every frame without a lock; the rest sits under `state_mutex`,
// which is held only to copy a few fields, never across a query or a wait.
struct ClockShared {
  explicit ClockShared(std::vector<ServerEntry> list) : servers(std::move(list)) {}

  const std::vector<ServerEntry> servers;  // never empty
  std::atomic<std::int64_t> offset_ns{0};
  mutable std::mutex state_mutex;
  ClockSyncState state;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Everything the worker needs besides its channel.
struct SyncContext {
  ClockShared& shared;
  Runtime* runtime;  // null: the worker queries directly
  NtpQueryFn query;
  SyncTiming timing;
};

// The worker's own variables.
struct SyncSchedule {
  std::size_t server = 0;           // index into the list
  std::uint64_t interval_secs = 0;  // clamped
  int quick_syncs_left = QUICK_SYNCS;
  std::chrono::nanoseconds wait{0};  // until the next synchronisation
};

// `secs` brought within the interval bounds.
std::uint64_t clamp_interval(std::uint64_t secs, const SyncTiming& timing);

// Round trip in whole milliseconds: 0 when the delay is zero or negative,
// saturating at the top of the 32-bit range.
std::uint32_t rtt_ms_from_delay(int128_t delay_ns);

// Sets `next_sync` to the monotonic now plus `delay`.
void set_next_sync(ClockShared& shared, std::chrono::nanoseconds delay);

// One synchronisation with the current server; updates the shared offset and
// state and sets `schedule.wait` (and the quick count) for the next one.
void sync_once(SyncContext& ctx, SyncSchedule& schedule);

// The worker thread's body: synchronises at once, then obeys commands and the
// schedule until `Shutdown` or until every sender of `commands` is gone.
void run_sync_worker(Receiver<ClockCommand> commands, SyncContext ctx, std::size_t start_index,
                     std::uint64_t start_interval_secs);

}  // namespace kestrave
