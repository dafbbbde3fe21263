#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compare/comparison_types.h"
#include "compare/server_stats.h"
#include "config/settings_file.h"
#include "time/local_date_time.h"

namespace kestrave {

// A card's title, "LABEL (HOST)", at most `max_width` wide as `measure` measures
// it: a long label is cut short with "…" and the host kept whole, since two cards
// may share a label's start but not a host; only a host too wide on its own is
// cut too.
std::string card_title(std::string_view label, std::string_view host, float max_width,
                       const std::function<float(std::string_view)>& measure);

// What a card says of the run beside its latest sample: "median +8.012 ms, jitter
// ± 0.512 ms", the median offset and the jitter; nothing before the run's first
// answer.
std::optional<std::string> median_jitter_text(const ServerFigures& figures);

// The control bar's word on the newest run `run` (0: none yet): "Run 2: cycle 12 /
// 60" while it goes on, "Run 2: stopping" once stopped until what is in flight
// has reported, then "Run 2 finished at 21:19:05" (`finished_at`, when the page
// saw it end); empty before any run.
std::string run_status_text(std::uint64_t run, std::uint32_t cycle, std::uint32_t cycles,
                            bool ended, bool stopped,
                            const std::optional<LocalDateTime>& finished_at);

// The Stats table's title: "Run 2, since 21:14:05"; "Run 2" before its start is
// known. Once the run has `finished` (when the page saw it end), the figures are
// those of a finished run: "Run 2, 21:14:05 – 21:19:05" ("Run 2, finished at
// 21:19:05" without its start).
std::string run_title(std::uint64_t run, const std::optional<LocalDateTime>& started,
                      const std::optional<LocalDateTime>& finished = std::nullopt);

// Where each run began on the charts' sample axis: the first sample of each run
// in the longest history (the one that shows the most samples), labelled "Run 2"
// and, when `start_of(run)` knows it, its start time ("Run 2 21:14:05").
std::vector<std::pair<double, std::string>> run_markers(
    const std::vector<ServerEntry>& servers, const HistoryMap& histories,
    const std::function<std::optional<LocalDateTime>(std::uint64_t)>& start_of);

}  // namespace kestrave
