#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "time/local_date_time.h"

namespace kestrave {

// One successful query of one server.
struct ComparisonSample {
  double offset_s = 0;  // positive when the server is ahead of the local clock
  double delay_s = 0;
  std::uint8_t stratum = 0;
};

// One server's latest sample and its recent successful samples, oldest first.
struct ServerHistory {
  std::optional<ComparisonSample> last;  // emptied by a failure
  std::deque<ComparisonSample> samples;  // failures add and remove nothing
};

struct ServerSuccess {
  std::string label;
  std::string host;
  ComparisonSample sample;
};

struct ServerFailure {
  std::string label;
  std::string host;
};

// What a background query reports to the GUI thread.
struct ComparisonMessage {
  std::vector<ServerSuccess> successes;
  std::vector<ServerFailure> failures;
};

// Every server's estimated time at one moment.
struct TimeSnapshot {
  LocalDateTime taken_at;
  std::map<std::string, LocalDateTime> server_times;
};

// Keyed by label; two settings entries with one label share a history.
using HistoryMap = std::map<std::string, ServerHistory>;

inline constexpr std::size_t HISTORY_LIMIT = 300;

// Applies one message: successes become `last` and join `samples` (the oldest drops
// out beyond `limit`), failures empty `last`, unknown labels are ignored; then every
// sample that is not finite is removed.
void apply_comparison_message(HistoryMap& histories, const ComparisonMessage& message,
                              std::size_t limit = HISTORY_LIMIT);

}  // namespace kestrave
