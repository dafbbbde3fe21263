#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "milli_clock/clock_command.h"

namespace kestrave {

inline constexpr std::uint64_t DEFAULT_SYNC_INTERVAL_SECS = 600;
// Quick synchronisations after the first one, at start and after a server change.
inline constexpr int QUICK_SYNCS = 3;

// The worker's timing. Tests shrink it; the program uses the defaults.
struct SyncTiming {
  std::chrono::nanoseconds quick_spacing = std::chrono::seconds(2);
  // How long one second of the interval lasts.
  std::chrono::nanoseconds interval_second = std::chrono::seconds(1);
  std::uint64_t min_interval_secs = 60;
  std::uint64_t max_interval_secs = 86'400;
  std::chrono::nanoseconds query_timeout = std::chrono::seconds(3);
};

// `secs` brought within the interval bounds.
std::uint64_t clamp_interval(std::uint64_t secs, const SyncTiming& timing);

// What can happen to the synchronisation worker, besides being shut down.
struct SyncStarted {};
struct SyncWaitEnded {};  // the wait ran out without a command
struct SyncFinished {};   // a synchronisation ended, well or not
using SyncEvent = std::variant<SyncStarted, SyncWaitEnded, SyncFinished, ClockCommand::SelectServer,
                               ClockCommand::SyncNow, ClockCommand::SetInterval>;

// When the clock synchronises and with which entry, decided from events and the
// monotonic time alone. The worker thread only waits, synchronises and publishes.
class SyncPlan {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Step {
    bool sync = false;     // synchronise with `server()` now
    TimePoint wait_until;  // otherwise wait for a command until then
    bool operator==(const Step&) const = default;
  };

  // `system_entries[i]` tells whether entry i is the computer's own clock, which
  // is never asked and never synchronised quickly.
  SyncPlan(std::vector<bool> system_entries, std::size_t start_server, std::uint64_t interval_secs,
           const SyncTiming& timing);

  Step on(const SyncEvent& event, TimePoint now);

  std::size_t server() const { return server_; }
  std::uint64_t interval_secs() const { return interval_secs_; }
  // When the next synchronisation is planned, as the panel shows it; empty
  // until the first one has happened or been asked for.
  std::optional<TimePoint> next_sync() const { return next_sync_; }
  // Whether that is one of the quick synchronisations after a start or a change
  // of server, rather than the interval's.
  bool quick_sync_next() const { return quick_next_; }

 private:
  std::chrono::nanoseconds interval() const;

  std::vector<bool> system_entries_;  // never empty
  SyncTiming timing_;
  std::size_t server_;
  std::uint64_t interval_secs_;
  int quick_syncs_left_ = QUICK_SYNCS;
  TimePoint due_{};
  std::optional<TimePoint> next_sync_;
  bool quick_next_ = false;
};

}  // namespace kestrave
