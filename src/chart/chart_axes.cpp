#include "chart/chart_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrave {

AxisRange padded_range(double data_min, double data_max, bool pad) {
  if (!(data_min <= data_max)) return {0, 1};
  if (data_min == data_max) {
    const double half = std::max(std::abs(data_min) * 0.1, 0.5);
    return {data_min - half, data_max + half};
  }
  const double margin = pad ? (data_max - data_min) * 0.05 : 0.0;
  return {data_min - margin, data_max + margin};
}

void nice_ticks(const AxisRange& range, int max_ticks, AxisTicks& out) {
  out.values.clear();
  out.decimals = 0;
  const double span = range.max - range.min;
  if (!(span > 0) || !std::isfinite(span) || max_ticks < 2) return;
  const double raw = span / (max_ticks - 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude * 10;
  for (const double m : {1.0, 2.0, 5.0}) {
    if (magnitude * m >= raw) {
      step = magnitude * m;
      break;
    }
  }
  out.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // Count from an integer multiple so that accumulated error never shows in labels.
  const double first = std::ceil(range.min / step - 1e-9);
  for (double k = first;; k += 1) {
    const double v = k * step;
    if (v > range.max + step * 1e-9) break;
    out.values.push_back(v);
  }
}

void keep_whole_ticks(AxisTicks& ticks) {
  std::erase_if(ticks.values, [](double v) {
    return std::abs(v - std::round(v)) > 1e-9 * std::max(1.0, std::abs(v));
  });
  for (double& v : ticks.values) v = std::round(v);
  ticks.decimals = 0;
}

AxisTicks nice_ticks(const AxisRange& range, int max_ticks) {
  AxisTicks t;
  nice_ticks(range, max_ticks, t);
  return t;
}

std::string format_tick(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  // A tick at zero reached from below prints as "-0": drop that sign.
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace kestrave
