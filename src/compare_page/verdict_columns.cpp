#include "compare_page/verdict_columns.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <variant>

#include "compare/reply_field_texts.h"
#include "compare/time_of_day.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

using Key = std::variant<double, std::string>;

std::optional<Key> sort_key(const VerdictRow& row, std::size_t column) {
  switch (column) {
    case 0:
      return static_cast<double>(row.verdict->state);
    case 1:
      if (!row.verdict->root_distance_s) return std::nullopt;
      return *row.verdict->root_distance_s;
    case 2:
      if (row.last == nullptr) return std::nullopt;
      return reference_id_text(row.last->stratum, row.last->server.reference_id);
    default:
      if (row.last == nullptr) return std::nullopt;
      return static_cast<double>(row.last->server.leap);
  }
}

}  // namespace

std::array<std::string, VERDICT_COLUMNS> verdict_cells(const VerdictRow& row) {
  std::array<std::string, VERDICT_COLUMNS> cells = {std::string(verdict_word(row.verdict->state)),
                                                    texts::NO_FIGURE, texts::NO_FIGURE,
                                                    texts::NO_FIGURE};
  if (row.verdict->root_distance_s) cells[1] = format_fixed3(*row.verdict->root_distance_s * 1000);
  if (row.last != nullptr) {
    cells[2] = reference_id_text(row.last->stratum, row.last->server.reference_id);
    cells[3] = leap_text(row.last->server.leap);
  }
  return cells;
}

std::vector<std::size_t> sorted_verdict_rows(const std::vector<VerdictRow>& rows,
                                             std::size_t column, bool ascending) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = sort_key(rows[a], column);
    const auto kb = sort_key(rows[b], column);
    if (!ka || !kb) return ka.has_value() && !kb.has_value();  // no value: last
    return ascending ? *ka < *kb : *kb < *ka;
  });
  return order;
}

}  // namespace kestrave
