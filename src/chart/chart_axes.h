#pragma once

#include <string>
#include <vector>

namespace kestrave {

struct AxisRange {
  double min = 0;
  double max = 1;
  friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// Grows a data range into one worth plotting: 5 % headroom on each side, a flat
// range opened around its value, an empty one (min > max) as 0 to 1.
AxisRange padded_range(double data_min, double data_max, bool pad);

// Tick positions at 1, 2 or 5 times a power of ten, inside the range, at most about
// `max_ticks` of them; `decimals` says how many digits their labels need.
struct AxisTicks {
  std::vector<double> values;
  int decimals = 0;
};
AxisTicks nice_ticks(const AxisRange& range, int max_ticks);
void nice_ticks(const AxisRange& range, int max_ticks, AxisTicks& out);  // reuses out's storage

// Only the ticks at whole numbers, labelled without decimals: for an axis that
// counts things, zoomed in below one step.
void keep_whole_ticks(AxisTicks& ticks);

// A tick label with `decimals` digits after the point and no "-0".
std::string format_tick(double value, int decimals);

}  // namespace kestrave
