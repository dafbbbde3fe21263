#include "compare_page/stats_table.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <variant>

#include "compare/time_of_day.h"
#include "compare_page/comparison_page.h"
#include "compare_page/page_colours.h"
#include "compare_page/server_card.h"
#include "compare_page/verdict_columns.h"
#include "ui/elided_label.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

std::string ms(const std::optional<double>& seconds) {
  return seconds ? format_fixed3(*seconds * 1000) : texts::NO_FIGURE;
}

// A percentage with one decimal: "0.0", "33.3", "100.0".
std::string percent(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

std::string yes_no(const std::optional<bool>& value) {
  return value ? (*value ? "yes" : "no") : texts::NO_FIGURE;
}

// The value a column sorts by: a count, a figure or the label; empty when the
// figure has none.
std::optional<std::variant<double, std::string>> sort_key(const ServerFigures& f,
                                                          const std::string& label,
                                                          std::size_t column) {
  const auto some =
      [](const std::optional<double>& v) -> std::optional<std::variant<double, std::string>> {
    if (!v) return std::nullopt;
    return *v;
  };
  switch (column) {
    case 0:
      return label;
    case 1:
      return static_cast<double>(f.answered);
    case 2:
      return static_cast<double>(f.failed);
    case 3:
      return some(f.loss_percent);
    case 4:  // the best offset is the one nearest zero, whatever its sign
      if (!f.median_offset_s) return std::nullopt;
      return std::abs(*f.median_offset_s);
    case 5:
      return some(f.jitter_s);
    case 6:
      return some(f.min_delay_s);
    case 7:
      return some(f.median_delay_s);
    case 8:
      return some(f.max_delay_s);
    case 9:
      if (!f.last_stratum) return std::nullopt;
      return static_cast<double>(*f.last_stratum);
    default:
      if (!f.last_authenticated) return std::nullopt;
      return *f.last_authenticated ? 1.0 : 0.0;
  }
}

}  // namespace

std::array<std::string, STATS_COLUMNS> stats_cells(const std::string& label,
                                                   const ServerFigures& f) {
  return {label,
          std::to_string(f.answered),
          std::to_string(f.failed),
          f.loss_percent ? percent(*f.loss_percent) : texts::NO_FIGURE,
          f.median_offset_s ? format_signed_ms(*f.median_offset_s) : texts::NO_FIGURE,
          ms(f.jitter_s),
          ms(f.min_delay_s),
          ms(f.median_delay_s),
          ms(f.max_delay_s),
          f.last_stratum ? std::to_string(*f.last_stratum) : texts::NO_FIGURE,
          yes_no(f.last_authenticated)};
}

std::vector<std::string> stats_tooltip_lines(const ServerFigures& f) {
  const auto with_unit = [](const std::optional<double>& seconds) {
    return seconds ? format_fixed3(*seconds * 1000) + " ms" : std::string(texts::NO_FIGURE);
  };
  return {
      "Answered: " + std::to_string(f.answered),
      "Failed: " + std::to_string(f.failed),
      "Loss: " + (f.loss_percent ? percent(*f.loss_percent) + " %" : texts::NO_FIGURE),
      "Offset median: " +
          (f.median_offset_s ? format_signed_ms(*f.median_offset_s) + " ms" : texts::NO_FIGURE),
      "Jitter: " + with_unit(f.jitter_s),
      "Delay min / median / max: " + with_unit(f.min_delay_s) + " / " +
          with_unit(f.median_delay_s) + " / " + with_unit(f.max_delay_s),
      "Stratum: " + (f.last_stratum ? std::to_string(*f.last_stratum) : texts::NO_FIGURE),
      "NTS: " + yes_no(f.last_authenticated),
  };
}

std::vector<std::size_t> sorted_stats_rows(const std::vector<const ServerFigures*>& rows,
                                           const std::vector<std::string>& labels,
                                           std::size_t column, bool ascending) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = sort_key(*rows[a], labels[a], column);
    const auto kb = sort_key(*rows[b], labels[b], column);
    if (!ka || !kb) return ka.has_value() && !kb.has_value();  // no value: last
    return ascending ? *ka < *kb : *kb < *ka;
  });
  return order;
}

float stats_table_height(std::size_t rows) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = ImGui::GetTextLineHeight() + style.CellPadding.y * 2;
  // The header, the rows, the outer border and the sideways scroll bar.
  return row * static_cast<float>(rows + 1) + 2 + style.ScrollbarSize;
}

std::vector<std::size_t> shown_stats_order(std::vector<std::size_t> sorted,
                                           const std::vector<std::size_t>& shown, bool hovered,
                                           bool sort_changed) {
  // Rows that move under the pointer would make it read or click another server.
  if (hovered && !sort_changed && shown.size() == sorted.size()) return shown;
  return sorted;
}

void draw_stats_table(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
                      const ComparisonVerdict& verdict, float height, StatsTableState& state,
                      bool light) {
  std::vector<const ServerFigures*> rows;
  std::vector<std::string> labels;
  std::vector<VerdictRow> verdicts;
  static const ServerFigures none;
  // The header has room for its sort arrow beside it.
  float widest = ImGui::CalcTextSize(STATS_HEADERS[0]).x + ImGui::GetFontSize();
  for (const ServerEntry& s : servers) {
    const auto it = histories.find(s.label);
    rows.push_back(it == histories.end() ? &none : &it->second.stats.figures());
    labels.push_back(s.label);
    verdicts.push_back({&verdict.of(s.label),
                        it == histories.end() || !it->second.last ? nullptr : &*it->second.last});
    widest = std::max(widest, ImGui::CalcTextSize(s.label.c_str()).x);
  }

  // Every figure column as wide as its header and figures need, never merged with
  // the next; the table scrolls sideways when they do not fit, the servers'
  // column staying in place.
  const float table_width = ImGui::GetContentRegionAvail().x;
  constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate |
                                    ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                    ImGuiTableFlags_BordersOuter | ImGuiTableFlags_ScrollY |
                                    ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;
  // The verdict beside the server it judges, its grounds after the figures.
  struct Column {
    bool verdict;       // one of VERDICT_HEADERS, else one of STATS_HEADERS
    std::size_t index;  // into those headers
  };
  static constexpr std::array<Column, STATS_COLUMNS + VERDICT_COLUMNS> COLUMNS = [] {
    std::array<Column, STATS_COLUMNS + VERDICT_COLUMNS> columns{};
    std::size_t n = 0;
    columns[n++] = {false, 0};
    columns[n++] = {true, 0};
    for (std::size_t c = 1; c < STATS_COLUMNS; ++c) columns[n++] = {false, c};
    for (std::size_t c = 1; c < VERDICT_COLUMNS; ++c) columns[n++] = {true, c};
    return columns;
  }();
  if (!ImGui::BeginTable("##server_stats", static_cast<int>(COLUMNS.size()), FLAGS,
                         ImVec2(0, height))) {
    return;
  }
  ImGui::TableSetupScrollFreeze(1, 1);
  // The servers' column: the longest label, within a quarter of the table and at
  // least 12 characters; longer labels end in "…", whole on hover.
  const float em = ImGui::GetFontSize();
  const float label_width = std::min(widest, std::max(table_width * 0.25f, 12 * em * 0.6f));
  for (const Column& c : COLUMNS) {
    // Settings order until a header is clicked.
    const bool servers_column = !c.verdict && c.index == 0;
    ImGui::TableSetupColumn(c.verdict ? VERDICT_HEADERS[c.index] : STATS_HEADERS[c.index],
                            servers_column
                                ? ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide
                                : ImGuiTableColumnFlags_WidthFixed,
                            servers_column ? label_width : 0.0f);
  }
  ImGui::TableHeadersRow();

  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  bool sort_changed = false;
  if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr) {
    sort_changed = specs->SpecsDirty;
    specs->SpecsDirty = false;
    if (specs->SpecsCount > 0) {
      const ImGuiTableColumnSortSpecs& spec = specs->Specs[0];
      const Column& column = COLUMNS[static_cast<std::size_t>(spec.ColumnIndex)];
      const bool ascending = spec.SortDirection != ImGuiSortDirection_Descending;
      order = column.verdict ? sorted_verdict_rows(verdicts, column.index, ascending)
                             : sorted_stats_rows(rows, labels, column.index, ascending);
    }
  }
  order =
      shown_stats_order(std::move(order), state.shown_order,
                        ImGui::IsMouseHoveringRect(state.rect_min, state.rect_max), sort_changed);
  state.shown_order = order;
  for (const std::size_t i : order) {
    ImGui::TableNextRow();
    const auto cells = stats_cells(labels[i], *rows[i]);
    const auto words = verdict_cells(verdicts[i]);
    for (const Column& c : COLUMNS) {
      ImGui::TableNextColumn();
      const std::string& text = c.verdict ? words[c.index] : cells[c.index];
      if (!c.verdict && c.index == 0) {
        ImGui::PushID(static_cast<int>(i));
        ui::elided_label(text, ImGui::GetContentRegionAvail().x);
        ImGui::PopID();
        continue;
      }
      if (c.verdict && c.index == 0) {
        ui::coloured_label(text, page_colour(verdict_colour(verdicts[i].verdict->state), light));
        continue;
      }
      // Figures line up on the right, and with as many decimals in every row,
      // on the decimal point; the reply's words on the left.
      if (!c.verdict || c.index == 1) {
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - w);
      }
      ImGui::TextUnformatted(text.c_str());
    }
  }
  ImGui::EndTable();
  state.rect_min = ImGui::GetItemRectMin();
  state.rect_max = ImGui::GetItemRectMax();
}

}  // namespace kestrave
