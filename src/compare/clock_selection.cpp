#include "compare/clock_selection.h"

#include <algorithm>
#include <vector>

namespace kestrave {
namespace {

struct Edge {
  double value;
  int step;  // +1 where an interval starts, −1 where one ends
};

}  // namespace

ClockSelection select_clocks(std::span<const CorrectnessInterval> intervals) {
  const std::size_t n = intervals.size();
  ClockSelection selection;
  if (n == 0) return selection;
  std::vector<Edge> edges;
  edges.reserve(2 * n);
  for (const CorrectnessInterval& i : intervals) {
    edges.push_back({i.low_s, +1});
    edges.push_back({i.high_s, -1});
  }
  // At one value starts come before ends, so that touching intervals meet when
  // swept upwards and, read backwards, ends come first when swept downwards.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.value < b.value || (a.value == b.value && a.step > b.step);
  });
  std::size_t covered = 0;
  for (const Edge& e : edges) {
    covered = e.step > 0 ? covered + 1 : covered - 1;
    selection.most_overlapping = std::max(selection.most_overlapping, covered);
  }
  // The smallest f for which n − f intervals share a point; a majority needs f < n/2.
  const std::size_t f = n - selection.most_overlapping;
  if (2 * f >= n) return selection;
  const std::size_t needed = n - f;
  selection.majority = true;
  selection.falsetickers = f;
  covered = 0;
  for (const Edge& e : edges) {
    covered = e.step > 0 ? covered + 1 : covered - 1;
    if (covered >= needed) {
      selection.agreed.low_s = e.value;
      break;
    }
  }
  covered = 0;
  for (auto e = edges.rbegin(); e != edges.rend(); ++e) {
    covered = e->step < 0 ? covered + 1 : covered - 1;
    if (covered >= needed) {
      selection.agreed.high_s = e->value;
      break;
    }
  }
  return selection;
}

bool intervals_meet(const CorrectnessInterval& a, const CorrectnessInterval& b) {
  return a.low_s <= b.high_s && b.low_s <= a.high_s;
}

}  // namespace kestrave
