#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_axes.h"
#include "chart/chart_view.h"
#include "ui/change_watch.h"
#include "ui/kept_pixels.h"

namespace kestrave {

struct ChartPoint {
  double x = 0;
  double y = 0;
};

// One step of a band: at `x`, a range from `low` to `high` around `mid`. A step
// with any value not finite leaves a gap.
struct ChartBandPoint {
  double x = 0;
  double low = 0;
  double mid = 0;
  double high = 0;
};

// A rectangle on the screen, in pixels.
struct ChartRect {
  ImVec2 min;
  ImVec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  bool contains(ImVec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
  }
};

// The colour of the line drawn `index`-th in a chart (a fixed, repeating sequence).
ImU32 chart_line_colour(std::size_t index);
// A colour of that sequence chosen by `name` alone: a line keeps it whatever other
// lines a chart shows, and whatever else shows the line's name (a swatch) can use it.
ImU32 chart_name_colour(std::string_view name);
// Colours for the lines named `names` (each name once), in their order: each the
// colour its name gives it, unless another name takes it first (names taking
// theirs in the order of their hashes), then the next one of the sequence not
// taken. A name keeps its colour whatever other names there are, except the few
// that would share it, and while the sequence lasts no two lines share one.
std::vector<ImU32> chart_name_colours(const std::vector<std::string_view>& names);
// The light shade a band of `colour` lays behind the lines.
ImU32 chart_band_shade(ImU32 colour);

// A line chart: automatic bounds, ticks and grid, a legend of the line names
// under the plot, a y-axis label and a readout of the point nearest the mouse. The mouse wheel
// zooms x around the pointer (with Ctrl y), a left drag pans, a double click
// returns to automatic bounds.
// Usage per frame: begin(), then end(). The lines, bands and markers stay from
// frame to frame until clear_data(), so a caller adds them again only when they
// changed; the chart goes over their points only to fit its bounds when they or
// the view changed, to draw them when its pixels are not kept, and to find the
// one under the mouse. The object keeps its buffers between frames, so a steady
// chart allocates nothing once warmed up.
class LineChart {
 public:
  // `scale` is pixels per point, as for every other size of the window.
  // `backdrop`, when opaque, is the colour the chart is drawn over: with it a
  // translucent frame can be painted as it comes out over the backdrop.
  void begin(std::string_view id, ImVec2 size, std::string_view y_label, float scale,
             ImU32 backdrop = 0);

  // Removes every line, band and marker, for new ones to be added.
  void clear_data();

  // A line of `count` points; `point_at(i)` gives point i as a ChartPoint. Its
  // colour is `colour`, or the sequence's for its place among the lines when 0.
  // A line `in_bounds` counts in the automatic y bounds; one that does not (a
  // server far from the others) is drawn where they reach it, and while its
  // newest point in sight lies beyond them, an arrow at the plot's edge says
  // where, with the value. When no line counts, every line does.
  template <class PointAt>
  void add_line(std::string_view name, std::size_t count, PointAt&& point_at, ImU32 colour = 0,
                bool in_bounds = true) {
    start_line(name, colour, in_bounds);
    for (std::size_t i = 0; i < count; ++i) points_.push_back(point_at(i));
    finish_line();
  }
  void add_line(std::string_view name, std::span<const ChartPoint> points, ImU32 colour = 0,
                bool in_bounds = true) {
    add_line(
        name, points.size(), [&](std::size_t i) { return points[i]; }, colour, in_bounds);
  }

  // A band of `count` steps (`point_at(i)` gives step i as a ChartBandPoint): the
  // range from low to high as a light shade behind every line, and mid as a line
  // of its own, both in `colour`; named in the legend before the lines. Bands
  // count in the automatic bounds; the readout reads their mid like a line's.
  template <class PointAt>
  void add_band(std::string_view name, ImU32 colour, std::size_t count, PointAt&& point_at) {
    ++data_revision_;
    bands_.push_back({names_.size(), name.size(), band_points_.size(), count, colour});
    names_.append(name);
    for (std::size_t i = 0; i < count; ++i) band_points_.push_back(point_at(i));
  }

  // A thin vertical rule across the plot at `x`, `label` written at its top, in a
  // strip of the plot that no line reaches (where something began, say). Kept
  // like the lines.
  void add_x_marker(double x, std::string_view label);

  // The x axis: `caption` under its numbers (none when empty), and, with
  // `whole_numbers`, ticks only at whole numbers (samples counted one by one).
  // Kept until changed.
  void set_x_axis(std::string_view caption, bool whole_numbers);
  // What the readout of the point nearest the mouse says besides the line's name
  // and the point's x and y: `y_unit` after y ("ms"), and `point_note(line, point)`
  // after that (a time of day, say) when given. Kept until changed.
  using PointNote = std::function<std::string(std::size_t line, std::size_t point)>;
  void set_readout(std::string_view y_unit, PointNote point_note = {});

  // Applies this frame's mouse input to the view, then lays out and draws the
  // chart as one item of the current window.
  void end();

  // The zoom and pan the person chose; charts that show the same samples side by
  // side copy the x axis from one to the other.
  const ChartView& view() const { return view_; }
  void set_view(const ChartView& view) { view_ = view; }

  // What the last end() showed, for tests and callers that label around the chart.
  const AxisRange& x_range() const { return x_range_; }
  const AxisRange& y_range() const { return y_range_; }
  const ChartRect& plot_rect() const { return plot_; }
  std::size_t line_count() const { return lines_.size(); }
  std::string_view line_name(std::size_t i) const;
  std::size_t band_count() const { return bands_.size(); }
  std::string_view band_name(std::size_t i) const;

 private:
  struct Line {
    std::size_t name_begin, name_size;
    std::size_t first, count;  // into points_
    ImU32 colour;
    bool in_bounds;
  };
  struct Band {
    std::size_t name_begin, name_size;
    std::size_t first, count;  // into band_points_
    ImU32 colour;
  };
  struct Marker {
    double x;
    std::size_t name_begin, name_size;
  };
  struct Hit {
    std::size_t line, point;
    bool band;  // `line` indexes bands_
  };

  void start_line(std::string_view name, ImU32 colour, bool in_bounds);
  void finish_line();
  void apply_input(bool hovered);
  // The ranges the view shows of the data; gone over again only when the data or
  // the view changed.
  void fit_bounds();
  void draw_axes(ImDrawList* dl, float font_size) const;
  // The view widened by a few pixels, where segments are cut.
  AxisRange cut_x() const;
  AxisRange cut_y() const;
  // One stroke through `count` points; `point_at(k)` gives point k, or nothing for
  // a value that cannot be drawn, which is skipped or, with `break_at_gaps`,
  // ends the stroke there. A lone point is a dot.
  template <class PointAt>
  void draw_polyline(ImDrawList* dl, std::size_t count, PointAt&& point_at, ImU32 col,
                     bool break_at_gaps);
  void draw_bands(ImDrawList* dl);
  void draw_lines(ImDrawList* dl);
  // Where the lines kept out of the bounds lie beyond them: an arrow at the
  // plot's edge and the value.
  void draw_out_of_bounds(ImDrawList* dl) const;
  // The legend's names as shown (long ones cut short) and the rows they take
  // under the plot, `width` wide; its height.
  float lay_out_legend(float width);
  void draw_legend(ImDrawList* dl) const;
  // A run's rule goes under the lines, its label in the strip over the plot.
  void draw_marker_rules(ImDrawList* dl) const;
  void draw_marker_labels(ImDrawList* dl) const;
  bool marker_shown(const Marker& m) const;
  float marker_screen_x(const Marker& m) const;
  void draw_hover(ImDrawList* dl, ImVec2 mouse);
  ImVec2 to_screen(const ChartPoint& p) const;
  // Everything that decides the chart's pixels, but the hover readout, into inputs_.
  void note_inputs(bool opaque_frame);
  // Grid, ticks and borders: whole pixels, as thick as the window's frame borders.
  float hairline() const;

  // The legend under the plot: each entry's name as shown and its place from the
  // legend's top left.
  struct LegendEntry {
    std::string name;
    ImVec2 at;
  };
  std::vector<LegendEntry> legend_;
  ChartRect plot_box_;  // the plot's fill and border: the plot and the markers' strip
  struct LegendKey {
    std::uint64_t data;
    float width, font_size, scale;
    friend bool operator==(const LegendKey&, const LegendKey&) = default;
  };
  ui::ChangeWatch<LegendKey> legend_laid_out_;
  float legend_height_ = 0;
  bool all_in_bounds_ = true;  // no line counts in the bounds: all of them do

  std::string id_;
  std::string y_label_;
  std::string x_caption_;
  bool x_whole_numbers_ = false;
  std::string y_unit_;
  PointNote point_note_;
  ImVec2 size_{};
  float scale_ = 1;
  ImU32 backdrop_ = 0;
  ChartView view_;
  // Counts the changes to the lines, bands and markers: it stands for them where
  // the chart's bounds and pixels are kept.
  std::uint64_t data_revision_ = 0;
  struct FitKey {
    std::uint64_t data;
    ChartView view;
    friend bool operator==(const FitKey&, const FitKey&) = default;
  };
  ui::ChangeWatch<FitKey> fitted_;
  std::string names_;
  std::vector<ChartPoint> points_;
  std::vector<Line> lines_;
  std::vector<ChartBandPoint> band_points_;
  std::vector<Band> bands_;
  std::vector<Marker> markers_;
  std::vector<ImVec2> screen_;
  AxisTicks x_ticks_, y_ticks_;
  AxisRange x_range_, y_range_;
  ChartRect frame_, plot_;
  ui::DrawingInputs inputs_;
  ui::KeptPixels kept_;
};

}  // namespace kestrave
