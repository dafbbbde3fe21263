#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/line_chart.h"
#include "compare/comparison_types.h"
#include "compare_page/stats_table.h"
#include "config/settings_file.h"
#include "ui/change_watch.h"
#include "ui/display_flags.h"

struct ImFont;

namespace kestrave {

class ServerComparison;

namespace ui {
class FlowRow;
class Frame;
class PanelLayout;
}  // namespace ui

// Colours of the comparison page.
inline constexpr ImU32 COMPARE_PAGE_FILL = IM_COL32(14, 17, 23, 255);
inline constexpr ImU32 COMPARE_ACCENT = IM_COL32(108, 182, 255, 255);
inline constexpr ImU32 COMPARE_BRIGHT = IM_COL32(230, 237, 243, 255);
inline constexpr ImU32 COMPARE_LOST = IM_COL32(255, 0, 0, 255);
inline constexpr ImU32 COMPARE_NO_DATA = IM_COL32(160, 160, 160, 255);
// The time snapshot's box on the page's fill.
inline constexpr ImU32 COMPARE_SNAPSHOT_FILL = IM_COL32(26, 31, 40, 255);
inline constexpr ImU32 COMPARE_SNAPSHOT_BORDER = IM_COL32(60, 68, 82, 255);
// A server card's frame on the page's fill: just lighter, so that LOST's red
// keeps its contrast on it.
inline constexpr ImU32 COMPARE_CARD_FILL = IM_COL32(18, 22, 30, 255);
inline constexpr ImU32 COMPARE_CARD_BORDER = IM_COL32(48, 55, 68, 255);
// The system clock's time on the control bar when the bar is light.
inline constexpr ImU32 COMPARE_ACCENT_ON_LIGHT = IM_COL32(0, 85, 170, 255);

// The colour of the system clock's time on a light or dark control bar.
constexpr ImU32 system_clock_colour(bool light_bar) {
  return light_bar ? COMPARE_ACCENT_ON_LIGHT : COMPARE_ACCENT;
}

// The colour of each label's chart lines and card swatch (chart_name_colours).
std::map<std::string, ImU32> line_colours(const std::vector<ServerEntry>& servers);

// The name of the consensus in the offset chart's legend.
inline constexpr const char* CONSENSUS_NAME = "Consensus";

// The offset and delay charts side by side, a line for each server with samples
// in `servers`' order. Draws into the current window; `scale`
// is pixels per point. True when the shared x axis changed in this frame (the
// chart drawn first shows the change only in the next one).
class ComparisonCharts {
 public:
  // `consensus`, when not empty, is the consensus over the run: a band of the
  // offset chart, CONSENSUS_NAME in its legend. `markers`: where each run began on
  // the sample axis, and its label. `verdict`, when given, keeps the offset
  // chart's automatic range to the servers that agree (Trusted and Undecided)
  // and the band; the others show at the plot's edge where they lie beyond it.
  // `revision` changes whenever any of `servers`, `histories`, `consensus`,
  // `markers` and `verdict` does: the charts take their lines from them again
  // only then, and meanwhile the readout reads `histories`, which must stay
  // where it is.
  bool draw(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
            std::uint64_t revision, float scale, std::span<const ChartBandPoint> consensus = {},
            const std::vector<std::pair<double, std::string>>& markers = {},
            const ComparisonVerdict* verdict = nullptr, bool light = false);

  // Written in the middle of each plot when not null (how to fill empty charts).
  const char* empty_hint = nullptr;

  const LineChart& offset_chart() const { return offset_; }
  const LineChart& delay_chart() const { return delay_; }

 private:
  LineChart offset_;
  LineChart delay_;
  ui::ChangeWatch<std::uint64_t> lines_;  // of the revision the charts' lines are from
  std::optional<AxisRange> x_view_;       // both charts' x axis; automatic when empty
};

// The comparison page: the control bar, the server cards, the statistics table
// and the charts of a comparison that it does not own.
class ComparisonPage {
 public:
  explicit ComparisonPage(ServerComparison& comparison) : comparison_(comparison) {}

  // Once per frame while the page is shown: paces itself, applies results, takes
  // snapshots, then draws the control bar (with the menu), the cards and the
  // charts, under the consensus line. `monospace` is the snapshot table's font and
  // `heading` the consensus line's (the current font when null).
  void show(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags, ImFont* monospace,
            ImFont* heading = nullptr);

  bool performance_max = false;
  bool show_stats = false;  // the statistics table between the cards and the charts

  const ComparisonCharts& charts() const { return charts_; }

 private:
  void draw_controls(float scale, bool light_bar);
  // The cards in rows that wrap: full where they fit the `room` (pixels) left
  // for them, compact otherwise.
  void draw_cards(float scale, float room);
  // How many lines the entry's card has in its full form.
  int full_card_lines(const ServerEntry& entry, const LocalDateTime& local_now) const;
  // `colour` is that of the server's chart lines; `width` the card's, frame
  // included. A compact card has two lines: the label; the verdict, offset and
  // delay.
  void draw_server_card(const ServerEntry& entry, float scale, const LocalDateTime& local_now,
                        ImU32 colour, float width, bool compact);

  // The newest run's progress, "Stop" while it goes on, when it finished after.
  void run_status(ui::FlowRow& row, float scale);
  float run_status_width(float scale) const;

  ServerComparison& comparison_;
  ComparisonCharts charts_;
  bool light_ = false;              // the window's style is light: so is the page
  float snapshot_height_ = 0.0f;    // of the time snapshot's box in the last frame
  std::uint64_t finished_run_ = 0;  // the run whose end the page saw, at finished_at_
  LocalDateTime finished_at_ = LocalDateTime::from_unix_ns(0);
  StatsTableState stats_table_;
  // Made from the comparison's data again only when its revision changes.
  ui::ChangeWatch<std::uint64_t> made_;
  std::map<std::string, ImU32> colours_;                 // line_colours of its servers
  std::vector<ChartBandPoint> band_;                     // the consensus over the run
  std::vector<std::pair<double, std::string>> markers_;  // where each run began
};

// The newest time snapshot in a titled, opaque box across the page under the
// cards: its title says when it was taken, then each row of `snapshot_rows` as
// "LABEL  TIME", as many to a line as fit, in `monospace` (the current font when
// null).
void draw_snapshot_box(const std::vector<ServerEntry>& servers, const TimeSnapshot& snapshot,
                       float scale, ImFont* monospace, bool light = false);
// The local time of day a sample was taken, "21:14:05.123"; empty when unknown.
std::string sample_time_text(const ComparisonSample& sample);
// "Time snapshot at 21:15:06 (every 10 s)".
std::string snapshot_title(const TimeSnapshot& snapshot);

// The snapshot table: "System" and the snapshot's time, then each server with a
// time in it, in settings order, labels cut to 14 characters.
std::vector<std::pair<std::string, std::string>> snapshot_rows(
    const std::vector<ServerEntry>& servers, const TimeSnapshot& snapshot);

}  // namespace kestrave
