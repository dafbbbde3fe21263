#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "time/local_date_time.h"

namespace kestrave {

// One successful query of one server.
struct ComparisonSample {
  double offset_s = 0;  // positive when the server is ahead of the local clock
  double delay_s = 0;
  std::uint8_t stratum = 0;
  bool authenticated = false;  // by NTS
};

// One server's latest sample and its recent successful samples, oldest first.
struct ServerHistory {
  std::optional<ComparisonSample> last;  // emptied by a failure
  std::deque<ComparisonSample> samples;  // failures add and remove nothing
};

// What one background query reports to the GUI thread: its sample, or the error
// that says why it failed.
struct ServerResult {
  std::string label;
  std::string host;
  Result<ComparisonSample> outcome;
};

// Every server's estimated time at one moment.
struct TimeSnapshot {
  LocalDateTime taken_at;
  std::map<std::string, LocalDateTime> server_times;
};

// Keyed by label; two settings entries with one label share a history.
using HistoryMap = std::map<std::string, ServerHistory>;

inline constexpr std::size_t HISTORY_LIMIT = 300;

// Applies one result: a sample becomes `last` and joins `samples` (the oldest drops
// out beyond `limit`), then leaves them again when it is not finite; a failure
// empties `last`; a result for an unknown label is ignored.
void apply_server_result(HistoryMap& histories, const ServerResult& result,
                         std::size_t limit = HISTORY_LIMIT);

}  // namespace kestrave
