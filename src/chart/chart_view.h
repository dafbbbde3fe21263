#pragma once

#include <optional>

#include "chart/chart_axes.h"

namespace kestrave {

// What a person chose to look at in a chart: a fixed range per axis, or none for
// the automatic bounds that follow the data.
struct ChartView {
  std::optional<AxisRange> x;
  std::optional<AxisRange> y;
  friend bool operator==(const ChartView&, const ChartView&) = default;
};

// One frame of the person's input over a chart's plot. Positions and movements
// are fractions of the plot: x from its left edge, y from its bottom edge.
struct ChartInput {
  float wheel = 0;             // steps turned, positive away from the person
  bool wheel_zooms_y = false;  // Ctrl held: the wheel zooms the y axis instead of x
  float pointer_x = 0.5f;      // where the pointer is
  float pointer_y = 0.5f;
  float drag_x = 0;  // how far a held left button moved the pointer (right, up)
  float drag_y = 0;
  bool double_click = false;
};

// Each wheel step away from the person narrows the zoomed axis to this share.
inline constexpr double CHART_ZOOM_STEP = 0.8;

// The view after `input`, given the ranges the chart showed (`shown_x`,
// `shown_y`, automatic or not). The wheel zooms around the pointer, so that the
// value under it stays under it; a drag pans the x axis, and the y axis too once
// it has been zoomed; a double click returns both to automatic bounds. An axis
// becomes fixed the moment it is zoomed or panned, and then stays where it is
// whatever data arrives.
ChartView next_view(const ChartView& view, const AxisRange& shown_x, const AxisRange& shown_y,
                    const ChartInput& input);

}  // namespace kestrave
