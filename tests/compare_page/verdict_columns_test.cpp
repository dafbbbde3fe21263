// The Stats table's verdict columns: their texts and their order.

#include "compare_page/verdict_columns.h"

#include <gtest/gtest.h>

namespace kestrave {
namespace {

ComparisonSample reply(std::uint8_t stratum, std::array<std::uint8_t, 4> id, std::uint8_t leap) {
  ComparisonSample s;
  s.stratum = stratum;
  s.server.reference_id = id;
  s.server.leap = leap;
  return s;
}

TEST(VerdictColumns, CellsAndOrder) {
  ServerVerdict trusted{VerdictState::Trusted, "meets"};
  trusted.root_distance_s = 0.0123456;
  ServerVerdict far{VerdictState::TooFar, "over"};
  far.root_distance_s = 3.0005;
  ServerVerdict unsynchronised{VerdictState::Unsynchronised, "leap"};
  unsynchronised.root_distance_s = 0.002;
  const ServerVerdict lost{VerdictState::Lost, "time-out"};
  const ServerVerdict waiting{VerdictState::Waiting, ""};
  const ComparisonSample gps = reply(1, {'G', 'P', 'S', 0}, 0);
  const ComparisonSample upstream = reply(2, {192, 0, 2, 1}, 0);
  const ComparisonSample not_synchronised = reply(2, {192, 0, 2, 9}, 3);

  // In settings order: waiting, far, lost, trusted, unsynchronised.
  const std::vector<VerdictRow> rows = {{&waiting, nullptr},
                                        {&far, &upstream},
                                        {&lost, nullptr},
                                        {&trusted, &gps},
                                        {&unsynchronised, &not_synchronised}};
  using Cells = std::array<std::string, VERDICT_COLUMNS>;
  EXPECT_EQ(verdict_cells(rows[0]), (Cells{"Waiting", "\u2013", "\u2013", "\u2013"}));
  EXPECT_EQ(verdict_cells(rows[1]), (Cells{"Too far", "3000.500", "192.0.2.1", "none"}));
  EXPECT_EQ(verdict_cells(rows[2]), (Cells{"LOST", "\u2013", "\u2013", "\u2013"}));
  EXPECT_EQ(verdict_cells(rows[3]), (Cells{"Trusted", "12.346", "GPS", "none"}));
  EXPECT_EQ(verdict_cells(rows[4]),
            (Cells{"Unsynchronised", "2.000", "192.0.2.9", "not synchronised"}));

  using Order = std::vector<std::size_t>;
  // Trusted first, those never heard from last; falling, the other way round.
  EXPECT_EQ(sorted_verdict_rows(rows, 0, true), (Order{3, 1, 4, 2, 0}));
  EXPECT_EQ(sorted_verdict_rows(rows, 0, false), (Order{0, 2, 4, 1, 3}));
  // Root distance and the reply's fields: rows without one last either way.
  EXPECT_EQ(sorted_verdict_rows(rows, 1, true), (Order{4, 3, 1, 0, 2}));
  EXPECT_EQ(sorted_verdict_rows(rows, 1, false), (Order{1, 3, 4, 0, 2}));
  EXPECT_EQ(sorted_verdict_rows(rows, 2, true), (Order{1, 4, 3, 0, 2}));
  EXPECT_EQ(sorted_verdict_rows(rows, 3, false), (Order{4, 1, 3, 0, 2}));
}

}  // namespace
}  // namespace kestrave
