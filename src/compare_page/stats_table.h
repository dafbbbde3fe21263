#pragma once

#include <imgui.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "compare/comparison_types.h"
#include "compare/server_verdict.h"
#include "config/settings_file.h"
#include "text/program_texts.h"

namespace kestrave {

// The statistics table: one row per server in settings order, one column per
// figure, sortable by any column.

inline constexpr std::size_t STATS_COLUMNS = 11;
// Column titles, units in brackets as the charts' axes have them.
inline constexpr std::array<const char*, STATS_COLUMNS> STATS_HEADERS = {"Server",
                                                                         "Answered",
                                                                         "Failed",
                                                                         "Loss (%)",
                                                                         "Offset median (ms)",
                                                                         "Jitter (ms)",
                                                                         "Delay min (ms)",
                                                                         "Delay median (ms)",
                                                                         "Delay max (ms)",
                                                                         "Stratum",
                                                                         "NTS"};

// The texts of one row: the label, then each figure in the cards' notation (three
// decimals, the offset with its sign) without its unit, or texts::NO_FIGURE; last
// whether the last sample was authenticated ("yes" or "no").
std::array<std::string, STATS_COLUMNS> stats_cells(const std::string& label,
                                                   const ServerFigures& f);

// The lines of a card's hover: "Answered: 12", "Jitter: 0.512 ms", …
std::vector<std::string> stats_tooltip_lines(const ServerFigures& f);

// The order of `rows` (indexes into them) sorted by `column`, rising or falling;
// rows without a value in that column come last either way, and equal rows keep
// their settings order.
std::vector<std::size_t> sorted_stats_rows(const std::vector<const ServerFigures*>& rows,
                                           const std::vector<std::string>& labels,
                                           std::size_t column, bool ascending);

// The height in pixels that shows the header and `rows` rows in the current font,
// with room for the bar that scrolls the table sideways.
float stats_table_height(std::size_t rows);

// The order the table shows: `sorted`, except while the pointer is over the table
// and the sort has not just changed, when the rows stay as `shown` has them.
std::vector<std::size_t> shown_stats_order(std::vector<std::size_t> sorted,
                                           const std::vector<std::size_t>& shown, bool hovered,
                                           bool sort_changed);

// What the table keeps between frames: the order it showed and where it was.
struct StatsTableState {
  std::vector<std::size_t> shown_order;
  ImVec2 rect_min{}, rect_max{};
};

// Draws the table into the current window, `height` pixels high (it scrolls
// beyond); the order follows the header last clicked. The servers' column stays
// in place while the figures scroll sideways. The verdict's word follows the
// server's name, in its colour on a `light` page or a dark one; its root
// distance, reference ID and leap follow the figures.
void draw_stats_table(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
                      const ComparisonVerdict& verdict, float height, StatsTableState& state,
                      bool light = false);

}  // namespace kestrave
