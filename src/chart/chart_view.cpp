#include "chart/chart_view.h"

#include <algorithm>
#include <cmath>

namespace kestrave {
namespace {

// Narrower than this share of its values' size, tick labels would run out of
// digits; wider than this, nothing recognisable is left to see.
constexpr double MIN_RELATIVE_SPAN = 1e-9;
constexpr double MAX_SPAN = 1e15;

bool usable(const AxisRange& r) {
  const double span = r.max - r.min;
  const double size = std::max({1.0, std::abs(r.min), std::abs(r.max)});
  return std::isfinite(span) && span >= size * MIN_RELATIVE_SPAN && span <= MAX_SPAN;
}

double fraction(float f) {
  return std::isfinite(f) ? std::clamp(static_cast<double>(f), 0.0, 1.0) : 0.5;
}

// `range` narrowed (factor < 1) or widened around the value at `at` of its span.
AxisRange zoomed(const AxisRange& range, double factor, double at) {
  const double anchor = range.min + (range.max - range.min) * at;
  return {anchor - (anchor - range.min) * factor, anchor + (range.max - anchor) * factor};
}

// `range` moved so that its contents follow a pointer that moved `by` of its span.
AxisRange panned(const AxisRange& range, float by) {
  const double shift = (range.max - range.min) * static_cast<double>(by);
  return {range.min - shift, range.max - shift};
}

}  // namespace

ChartView next_view(const ChartView& view, const AxisRange& shown_x, const AxisRange& shown_y,
                    const ChartInput& input) {
  if (input.double_click) return {};
  ChartView next = view;
  AxisRange x = view.x.value_or(shown_x);
  AxisRange y = view.y.value_or(shown_y);
  // Without a zoom of its own the y axis keeps following the data: a drag
  // along x that wanders a little up or down leaves it alone.
  if (input.drag_x != 0 && std::isfinite(input.drag_x)) {
    if (const AxisRange moved = panned(x, input.drag_x); usable(moved)) next.x = x = moved;
  }
  if (view.y && input.drag_y != 0 && std::isfinite(input.drag_y)) {
    if (const AxisRange moved = panned(y, input.drag_y); usable(moved)) next.y = y = moved;
  }
  if (input.wheel != 0 && std::isfinite(input.wheel)) {
    const double factor = std::pow(CHART_ZOOM_STEP, static_cast<double>(input.wheel));
    if (input.wheel_zooms_y) {
      if (const AxisRange z = zoomed(y, factor, fraction(input.pointer_y)); usable(z)) next.y = z;
    } else {
      if (const AxisRange z = zoomed(x, factor, fraction(input.pointer_x)); usable(z)) next.x = z;
    }
  }
  return next;
}

}  // namespace kestrave
