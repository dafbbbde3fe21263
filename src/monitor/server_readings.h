#pragma once

#include <vector>

#include "compare/comparison_types.h"
#include "compare/server_verdict.h"
#include "config/settings_file.h"
#include "monitor/monitor_metrics.h"

namespace kestrave::monitor {

// What the metrics show of every server of `servers` (in their order) and of the
// consensus, from the comparison's histories and verdict: a pure function of
// results already gathered. The figures are those of a server's newest sample,
// its jitter and root distance those of the verdict's clock filter.
std::vector<ServerReading> read_servers(const std::vector<ServerEntry>& servers,
                                        const HistoryMap& histories,
                                        const ComparisonVerdict& verdict);
ConsensusReading read_consensus(const Consensus& consensus);

}  // namespace kestrave::monitor
