#include "compare_page/comparison_page.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "compare/server_comparison.h"
#include "compare/time_of_day.h"
#include "compare_page/stats_table.h"
#include "text/truncate.h"
#include "ui/elided_label.h"
#include "ui/frame.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

constexpr float CARD_MIN_WIDTH = 280.0f;
constexpr float CARD_SPACING = 5.0f;
constexpr float PAGE_MARGIN = 8.0f;
constexpr float CHART_GAP = 8.0f;
constexpr float SNAPSHOT_FONT_POINTS = 12.0f;
constexpr std::size_t SNAPSHOT_LABEL_CHARS = 14;

// An unsigned field that leaves `value` between 1 and `max` after this frame.
void count_field(const char* id, std::uint32_t& value, std::uint32_t max, float width) {
  ImGui::SetNextItemWidth(width);
  ImGui::DragScalar(id, ImGuiDataType_U32, &value);
  value = std::clamp<std::uint32_t>(value, 1, max);
}

}  // namespace

std::vector<CardLine> server_card_lines(const HistoryMap& histories, const std::string& label,
                                        const LocalDateTime& local_now) {
  const auto it = histories.find(label);
  if (it == histories.end()) return {{"NO DATA", COMPARE_NO_DATA}};
  if (!it->second.last) {
    // Never answered: not asked yet. Failed: why, in a few words under "LOST".
    if (it->second.failure.empty()) return {{"Waiting", COMPARE_NO_DATA}};
    return {{"LOST", COMPARE_LOST}, {it->second.failure_short, COMPARE_BRIGHT}};
  }
  const ComparisonSample& s = *it->second.last;
  std::vector<CardLine> lines = {
      {format_time_of_day(server_time_at(local_now, s.offset_s)), COMPARE_BRIGHT},
      {"Offset: " + format_fixed3(s.offset_s * 1000) + " ms", COMPARE_ACCENT},
      {"Delay: " + format_fixed3(s.delay_s * 1000) + " ms", COMPARE_ACCENT},
      {"Stratum: " + std::to_string(s.stratum), COMPARE_BRIGHT},
  };
  if (s.authenticated) lines.push_back({"Authenticated (NTS)", COMPARE_ACCENT});
  return lines;
}

std::vector<std::pair<std::string, std::string>> snapshot_rows(
    const std::vector<ServerEntry>& servers, const TimeSnapshot& snapshot) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("System", format_time_of_day(snapshot.taken_at));
  for (const ServerEntry& s : servers) {
    const auto it = snapshot.server_times.find(s.label);
    if (it == snapshot.server_times.end()) continue;
    // The server's own estimated time: its hours and seconds may differ from the
    // system's when the offset is large.
    rows.emplace_back(truncate_with_ellipsis(s.label, SNAPSHOT_LABEL_CHARS),
                      format_time_of_day(it->second));
  }
  return rows;
}

bool ComparisonCharts::draw(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
                            const TimeSnapshot* newest, float scale, ImFont* monospace) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float cell_w = std::max(avail.x - CHART_GAP * scale, 0.0f) * 0.5f;
  const ImVec2 cell(cell_w, avail.y);
  if (cell.x < 1 || cell.y < 1) return false;

  // The charts are always dark, whatever the rest of the window shows.
  ImGuiStyle& style = ImGui::GetStyle();
  const auto saved = std::to_array(style.Colors);
  ImGui::StyleColorsDark(&style);

  bool x_changed = false;
  const auto chart_cell = [&](const char* id, LineChart& chart, const char* y_label,
                              double ComparisonSample::*field) {
    ImGui::BeginChild(id, cell, false, ImGuiWindowFlags_NoScrollbar);
    const ImVec2 inner(cell.x * 0.95f, cell.y * 0.95f);
    ImGui::SetCursorPos(ImVec2((cell.x - inner.x) * 0.5f, (cell.y - inner.y) * 0.5f));
    // Both charts show the same samples side by side: they zoom and pan x together.
    chart.set_view({x_view_, chart.view().y});
    // Over the page's fill: the child areas in between have no background.
    chart.begin(id, inner, y_label, scale, COMPARE_PAGE_FILL);
    for (const auto& [label, h] : histories) {
      if (!h.samples.empty()) {
        chart.add_line(label, h.samples.size(), [&](std::size_t i) {
          return ChartPoint{static_cast<double>(i), h.samples[i].*field * 1000};
        });
      } else if (h.last) {
        chart.add_line(label, 1, [&](std::size_t) {
          return ChartPoint{0, (*h.last).*field * 1000};
        });
      }
    }
    chart.end();
    x_changed = x_changed || chart.view().x != x_view_;
    x_view_ = chart.view().x;
    ImGui::EndChild();
  };

  const ImVec2 offset_cell = ImGui::GetCursorScreenPos();
  chart_cell("offset_plot", offset_, "Offset (ms)", &ComparisonSample::offset_s);
  ImGui::SameLine(0, CHART_GAP * scale);
  chart_cell("delay_plot", delay_, "Delay (ms)", &ComparisonSample::delay_s);

  if (newest == nullptr) {
    std::copy(saved.begin(), saved.end(), style.Colors);
    return x_changed;
  }
  // The table floats over the dark chart: dark too, whatever the window's style.
  ImGui::SetNextWindowPos(ImVec2(offset_cell.x + 150 * scale, offset_cell.y + 24 * scale));
  ImGui::Begin("##snapshot_overlay", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  if (monospace) ImGui::PushFont(monospace);
  ImGui::SetWindowFontScale(SNAPSHOT_FONT_POINTS * scale / ImGui::GetFont()->FontSize);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4 * scale, 1 * scale));
  if (ImGui::BeginTable("##snapshot_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    for (const auto& [name, time] : snapshot_rows(servers, *newest)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(name.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(time.c_str());
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  if (monospace) ImGui::PopFont();
  ImGui::End();
  std::copy(saved.begin(), saved.end(), style.Colors);
  return x_changed;
}

void ComparisonPage::show(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                          ImFont* monospace) {
  using namespace std::chrono_literals;
  if (performance_max) {
    frame.request_repaint();
  } else {
    frame.request_repaint_after(100ms);
  }
  comparison_.apply_pending_results();
  comparison_.maybe_take_snapshot();
  const float s = frame.scale();

  if (flags.menu_visible) {
    layout.begin_top_panel("##compare_controls");
    ImGui::Dummy(ImVec2(0, 6 * s));
    draw_controls(s, uses_light_colours(flags.menu_white, flags.inverted));
    ImGui::Dummy(ImVec2(0, 4 * s));
    layout.end_top_panel();  // its lower edge is the bar's one rule
  }

  layout.begin_central_panel("##compare_page",
                             {.margin = PAGE_MARGIN * s, .fill = COMPARE_PAGE_FILL});
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::BeginChild("##cards", ImVec2(avail.x, std::max(avail.y * 0.25f, 80 * s)), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  const LocalDateTime now = LocalDateTime::now();
  for (const ServerEntry& entry : comparison_.servers()) {
    draw_server_card(entry, s, now);
    ImGui::SameLine(0, CARD_SPACING * s);
  }
  ImGui::NewLine();
  ImGui::EndChild();

  if (show_stats) {
    // Dark like the cards and charts it sits between, whatever the window's style.
    ImGuiStyle& style = ImGui::GetStyle();
    const auto saved = std::to_array(style.Colors);
    ImGui::StyleColorsDark(&style);
    const float most = ImGui::GetContentRegionAvail().y * 0.4f;
    const std::vector<ServerEntry>& servers = comparison_.servers();
    draw_stats_table(servers, comparison_.histories(),
                     std::min(stats_table_height(servers.size()), most));
    std::copy(saved.begin(), saved.end(), style.Colors);
  }

  ImGui::BeginChild("##charts", ImVec2(avail.x, ImGui::GetContentRegionAvail().y), false,
                    ImGuiWindowFlags_NoScrollbar);
  // A zoom in the second chart reaches the first in the next frame: draw it now.
  const std::deque<TimeSnapshot>& snapshots = comparison_.snapshots();
  if (charts_.draw(comparison_.servers(), comparison_.histories(),
                   snapshots.empty() ? nullptr : &snapshots.back(), s, monospace)) {
    frame.request_repaint();
  }
  ImGui::EndChild();
  layout.end_central_panel();
}

void ComparisonPage::draw_controls(float scale, bool light_bar) {
  // The row holds fields: its labels sit on the fields' text line.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("NTP Time Comparison");
  ui::horizontal_space(12 * scale);
  ImGui::TextUnformatted("Interval(s)");
  ImGui::SameLine();
  count_field("##interval", comparison_.cycle_interval_secs, MAX_CYCLE_INTERVAL_SECS, 60 * scale);
  ui::horizontal_space(8 * scale);
  ImGui::TextUnformatted("Repeat");
  ImGui::SameLine();
  count_field("##repeat", comparison_.cycle_count, MAX_CYCLE_COUNT, 70 * scale);
  ui::horizontal_space(12 * scale);
  const bool clicked = ImGui::Button("Manual NTP Update");
  ui::horizontal_space(12 * scale);
  ImGui::TextUnformatted("System Clock:");
  ImGui::SameLine();
  ui::coloured_label(format_time_of_day(LocalDateTime::now()), system_clock_colour(light_bar));
  ui::horizontal_space(12 * scale);
  ImGui::Checkbox("Stats", &show_stats);
  ui::horizontal_space(12 * scale);
  bool logging = comparison_.csv_logging();
  if (ImGui::Checkbox("Log CSV", &logging)) comparison_.set_csv_logging(logging);
  if (comparison_.csv_logging()) {
    ImGui::SameLine();
    ImGui::TextUnformatted(comparison_.csv_path().c_str());
  }
  if (!comparison_.csv_error().empty()) {
    ui::coloured_label(comparison_.csv_error(), COMPARE_LOST);
  }
  if (clicked) comparison_.start_run();
}

void ComparisonPage::draw_server_card(const ServerEntry& entry, float scale,
                                      const LocalDateTime& local_now) {
  ImGui::BeginGroup();
  // The page's fill is dark in every style. A title longer than the card ends in
  // "…" instead of running into the next card.
  ui::elided_label(entry.label + " (" + entry.host + ")", CARD_MIN_WIDTH * scale, COMPARE_BRIGHT);
  for (const CardLine& line : server_card_lines(comparison_.histories(), entry.label, local_now)) {
    ui::coloured_label(line.text, line.colour);
  }
  ImGui::Dummy(ImVec2(CARD_MIN_WIDTH * scale, 0));
  ImGui::EndGroup();
  const HistoryMap& histories = comparison_.histories();
  const auto it = histories.find(entry.label);
  if (it != histories.end() && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    // A lost server says why first, in the card's colour for "LOST".
    if (!it->second.last && !it->second.failure.empty()) {
      ui::coloured_label(it->second.failure, COMPARE_LOST);
    }
    for (const std::string& line : stats_tooltip_lines(it->second.stats.figures())) {
      ImGui::TextUnformatted(line.c_str());
    }
    ImGui::EndTooltip();
  }
}

}  // namespace kestrave
