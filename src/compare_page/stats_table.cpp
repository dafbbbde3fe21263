#include "compare_page/stats_table.h"

#include <imgui.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <variant>

#include "compare/time_of_day.h"
#include "compare_page/comparison_page.h"

namespace kestrave {
namespace {

std::string ms(const std::optional<double>& seconds) {
  return seconds ? format_fixed3(*seconds * 1000) : texts::NO_FIGURE;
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
    case 4:
      return some(f.median_offset_s);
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
          f.loss_percent ? format_fixed3(*f.loss_percent) : texts::NO_FIGURE,
          ms(f.median_offset_s),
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
      "Loss: " + (f.loss_percent ? format_fixed3(*f.loss_percent) + " %" : texts::NO_FIGURE),
      "Offset median: " + with_unit(f.median_offset_s),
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
  return row * static_cast<float>(rows + 1) + 2;  // and the outer border
}

void draw_stats_table(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
                      float height) {
  std::vector<const ServerFigures*> rows;
  std::vector<std::string> labels;
  static const ServerFigures none;
  for (const ServerEntry& s : servers) {
    const auto it = histories.find(s.label);
    rows.push_back(it == histories.end() ? &none : &it->second.stats.figures());
    labels.push_back(s.label);
  }

  constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate |
                                    ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                    ImGuiTableFlags_BordersOuter | ImGuiTableFlags_ScrollY |
                                    ImGuiTableFlags_SizingFixedFit;
  if (!ImGui::BeginTable("##server_stats", static_cast<int>(STATS_COLUMNS), FLAGS,
                         ImVec2(0, height))) {
    return;
  }
  ImGui::TableSetupScrollFreeze(0, 1);
  for (std::size_t c = 0; c < STATS_COLUMNS; ++c) {
    // Settings order until a header is clicked.
    ImGui::TableSetupColumn(STATS_HEADERS[c], c == 0 ? ImGuiTableColumnFlags_WidthStretch : 0);
  }
  ImGui::TableHeadersRow();

  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (const ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
      specs != nullptr && specs->SpecsCount > 0) {
    const ImGuiTableColumnSortSpecs& spec = specs->Specs[0];
    order = sorted_stats_rows(rows, labels, static_cast<std::size_t>(spec.ColumnIndex),
                              spec.SortDirection != ImGuiSortDirection_Descending);
  }
  for (const std::size_t i : order) {
    ImGui::TableNextRow();
    const auto cells = stats_cells(labels[i], *rows[i]);
    for (std::size_t c = 0; c < STATS_COLUMNS; ++c) {
      ImGui::TableNextColumn();
      if (c == 0) {
        ImGui::TextUnformatted(cells[c].c_str());
        continue;
      }
      // Figures line up on the right, as numbers do.
      const float w = ImGui::CalcTextSize(cells[c].c_str()).x;
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - w);
      ImGui::TextUnformatted(cells[c].c_str());
    }
  }
  ImGui::EndTable();
}

}  // namespace kestrave
