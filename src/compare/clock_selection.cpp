#include "compare/clock_selection.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kestrave {
namespace {

// RFC 5905 §11.2.1's tuples: each interval gives its low end, its midpoint and
// its high end.
enum class EndType : int { Low = 0, Mid = 1, High = 2 };

struct Endpoint {
  double value;
  EndType type;
};

// Sweeps `endpoints` (in the order of the sweep) to the first end of the kind
// `opening` at which n − f intervals are open; counts the midpoints passed on the
// way into `midpoints`. Empty when no point is covered that often.
template <typename It>
std::optional<double> sweep(It first, It last, EndType opening, std::size_t needed,
                            std::size_t& midpoints) {
  std::size_t open = 0;
  for (It e = first; e != last; ++e) {
    if (e->type == EndType::Mid) {
      ++midpoints;
    } else if (e->type == opening) {
      if (++open >= needed) return e->value;
    } else {
      --open;
    }
  }
  return std::nullopt;
}

}  // namespace

ClockSelection select_clocks(std::span<const CorrectnessInterval> intervals) {
  const std::size_t n = intervals.size();
  ClockSelection selection;
  if (n == 0) return selection;
  std::vector<Endpoint> endpoints;
  endpoints.reserve(3 * n);
  for (const CorrectnessInterval& i : intervals) {
    endpoints.push_back({i.low_s, EndType::Low});
    endpoints.push_back({i.midpoint_s(), EndType::Mid});
    endpoints.push_back({i.high_s, EndType::High});
  }
  // At one value low ends come before midpoints and midpoints before high ends.
  // So intervals that only touch count as meeting, in both directions (the RFC
  // leaves ties open), and a midpoint equal to l or u is never counted as
  // outside.
  std::sort(endpoints.begin(), endpoints.end(), [](const Endpoint& a, const Endpoint& b) {
    return a.value < b.value || (a.value == b.value && a.type < b.type);
  });
  std::size_t open = 0;
  for (const Endpoint& e : endpoints) {
    if (e.type == EndType::Low)
      selection.most_overlapping = std::max(selection.most_overlapping, ++open);
    if (e.type == EndType::High) --open;
  }
  for (std::size_t f = 0; 2 * f < n; ++f) {
    const std::size_t needed = n - f;
    std::size_t outside = 0;  // d
    const std::optional<double> low =
        sweep(endpoints.begin(), endpoints.end(), EndType::Low, needed, outside);
    const std::optional<double> high =
        sweep(endpoints.rbegin(), endpoints.rend(), EndType::High, needed, outside);
    // The RFC asks for l < u; l = u is kept as agreement, so that intervals that
    // only touch, or replies with no distance at all, can still agree on a point.
    if (low && high && outside <= f && *low <= *high) {
      selection.majority = true;
      selection.falsetickers = f;
      selection.agreed = {*low, *high};
      return selection;
    }
  }
  return selection;
}

bool offset_survives(const CorrectnessInterval& interval, const CorrectnessInterval& agreed) {
  const double offset = interval.midpoint_s();
  return agreed.low_s <= offset && offset <= agreed.high_s;
}

bool intervals_meet(const CorrectnessInterval& a, const CorrectnessInterval& b) {
  return a.low_s <= b.high_s && b.low_s <= a.high_s;
}

}  // namespace kestrave
