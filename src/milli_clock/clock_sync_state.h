#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "compare/clock_tracking.h"
#include "time/local_date_time.h"
#include "time/system_clock_status.h"

namespace kestrave {

// What the synchronisation worker publishes for the clock panel, under one
// mutex. Everything is empty until the worker has something to say.
struct ClockSyncState {
  // Round trip of the last successful query, whole microseconds.
  std::optional<std::uint64_t> rtt_us;
  // When the worker plans its next synchronisation, and whether that is one of
  // the quick ones that follow a start or a change of server.
  std::optional<std::chrono::steady_clock::time_point> next_sync;
  bool quick_sync_next = false;
  // Local (uncorrected) time of the last successful synchronisation.
  std::optional<LocalDateTime> last_sync;
  // Whether the last successful synchronisation was authenticated (NTS).
  bool authenticated = false;
  // Text of the last failure; cleared by every success.
  std::optional<std::string> error;
  // Why the last query failed, in a few words ("no reply", …), and in full (the
  // error's whole chain); set and cleared with `error`.
  std::string failure_reason;
  std::string failure_detail;
  // The server's offset as followed since the clock began with it (monotonic
  // seconds of steady_clock); empty on the computer's own clock.
  std::optional<TrackedClock> tracked;
  // What the system's own time service said at the last synchronisation.
  std::optional<SystemClockStatus> system_clock;
};

}  // namespace kestrave
