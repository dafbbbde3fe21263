#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "compare/comparison_types.h"
#include "compare/server_verdict.h"

namespace kestrave {

// The Stats table's verdict columns, after its figures: each server's verdict,
// its root distance, and its last reply's reference ID and leap indicator.

inline constexpr std::size_t VERDICT_COLUMNS = 4;
inline constexpr std::array<const char*, VERDICT_COLUMNS> VERDICT_HEADERS = {
    "Verdict", "Root distance (ms)", "Ref ID", "Leap"};

// One server as these columns see it: its verdict, and its last reply (null
// when its last query failed or none was made).
struct VerdictRow {
  const ServerVerdict* verdict;
  const ComparisonSample* last;
};

// The texts of one row: the verdict's word, λ with three decimals, the reference
// ID and the leap indicator in words; texts::NO_FIGURE where there is none.
std::array<std::string, VERDICT_COLUMNS> verdict_cells(const VerdictRow& row);

// The order of `rows` sorted by verdict column `column` (0 to 3), rising or
// falling: verdicts in their order (Trusted first when rising), root distance and
// leap by value, reference IDs as text. Rows without a value come last either
// way; equal rows keep their settings order.
std::vector<std::size_t> sorted_verdict_rows(const std::vector<VerdictRow>& rows,
                                             std::size_t column, bool ascending);

}  // namespace kestrave
