#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compare/server_stats.h"
#include "error/error.h"
#include "ntp/ntp.h"
#include "time/local_date_time.h"

namespace kestrave {

// One successful query of one server.
struct ComparisonSample {
  double offset_s = 0;  // positive when the server is ahead of the local clock
  double delay_s = 0;
  std::uint8_t stratum = 0;
  bool authenticated = false;  // by NTS
  ServerClockInfo server{};    // what the reply said of the server's clock
  // The server's transmit time (t3): a reference time after it is not believable.
  WallClock::time_point server_transmit{};
  WallClock::time_point received{};  // this computer's time the reply came (t4)
  double local_precision_s = 0;      // how finely this computer read its clock for the exchange
  std::uint64_t run = 0;             // the run that asked, set as the sample joins a history
};

inline constexpr std::size_t HISTORY_LIMIT = 300;

// One server's latest sample and its recent successful samples, oldest first.
struct ServerHistory {
  std::optional<ComparisonSample> last;  // emptied by a failure
  std::deque<ComparisonSample> samples;  // failures add and remove nothing
  std::string failure;                   // why the last query failed; empty after a success
  std::string failure_short;             // the same in a few words ("no reply")
  ServerStats stats{HISTORY_LIMIT};      // over the current run
  std::uint64_t run = 0;                 // of its last result; 0 before any
  std::size_t run_samples = 0;           // how many of the newest `samples` are of `run`
};

// What one background query reports to the GUI thread: its sample, or the error
// that says why it failed.
struct ServerResult {
  std::string label;
  std::string host;
  Result<ComparisonSample> outcome;
  std::uint64_t run = 0;  // which run asked: 1 for the first one started
};

// Every server's estimated time at one moment.
struct TimeSnapshot {
  LocalDateTime taken_at;
  std::map<std::string, LocalDateTime> server_times;
};

// Keyed by label; two settings entries with one label share a history.
using HistoryMap = std::map<std::string, ServerHistory>;

// Applies one result: a sample becomes `last` and joins `samples` (the oldest drops
// out beyond `limit`), then leaves them again when it is not finite; a failure
// empties `last` and keeps its reason; both count in the statistics. The first
// result of a newer run starts the count of the run's samples afresh (a straggler
// of an earlier run counts in the newer one). A result for an unknown label is
// ignored.
void apply_server_result(HistoryMap& histories, const ServerResult& result,
                         std::size_t limit = HISTORY_LIMIT);

}  // namespace kestrave
