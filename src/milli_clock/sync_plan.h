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
// How far a Kiss-o'-Death RATE can stretch the wait between bursts.
inline constexpr std::int64_t MAX_RATE_FACTOR = 64;
// Between bursts while the drift is not yet known (NTP's shortest poll, 64 s):
// an unknown drift of 50 ppm puts the clock 30 ms off over a 600 s interval, but
// 3 ms over this.
inline constexpr std::uint64_t LEARNING_INTERVAL_SECS = 64;
// A synchronisation is a burst: a first query and this many quick ones after it,
// from which the clock filter keeps the best.
inline constexpr int QUICK_SYNCS = 3;

// The worker's timing. Tests shrink it; the program uses the defaults.
struct SyncTiming {
  std::chrono::nanoseconds quick_spacing = std::chrono::seconds(2);
  // The least time from the start of one burst to the next, however often
  // "Sync Now" is pressed: RFC 4330 §10 never polls a server more often than
  // every 15 s.
  std::chrono::nanoseconds burst_floor = std::chrono::seconds(15);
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
struct SyncFinished {     // a synchronisation ended, well or not
  // Whether the clock knows its drift against the server well enough to ride
  // out a whole interval; until it does, bursts come every LEARNING_INTERVAL.
  bool drift_known = true;
  // The server answered with a Kiss-o'-Death: RATE asks to be queried less
  // often, DENY or RSTR not at all (RFC 5905 §7.4).
  bool asked_for_less = false;
  bool refused = false;
};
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
  // Now, or when the last burst began plus the floor between bursts if later.
  TimePoint burst_due(TimePoint now) const;

  std::vector<bool> system_entries_;  // never empty
  SyncTiming timing_;
  std::size_t server_;
  std::uint64_t interval_secs_;
  int quick_syncs_left_ = QUICK_SYNCS;
  bool in_burst_ = true;  // between a burst's first query and its last
  std::optional<TimePoint> burst_started_;
  TimePoint due_{};
  std::optional<TimePoint> next_sync_;
  bool quick_next_ = false;
  // What the server's Kiss-o'-Death asked for: the waits between bursts doubled
  // for every RATE (up to 64 times), or no query at all after a DENY or RSTR
  // until the user asks again or changes server.
  std::int64_t rate_factor_ = 1;
  bool refused_ = false;
};

}  // namespace kestrave
