#include "chart/line_chart.h"

#include <imgui_internal.h>  // SetItemUsingMouseWheel

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/elided_label.h"
#include "ui/kept_pixels.h"
#include "ui/opaque_fill.h"

namespace kestrave {
namespace {

// Sizes in points, multiplied by the display scale like every other size.
constexpr float PAD = 6.0f;
constexpr float TICK_LENGTH = 4.0f;
constexpr float LABEL_GAP = 2.0f;  // between a tick and its label
constexpr float LEGEND_ROW_GAP = 2.0f;
constexpr float LINE_THICKNESS = 1.5f;
constexpr float LONE_POINT_RADIUS = 3.0f;  // a line of one point
constexpr float HOVER_RADIUS = 24.0f;      // nearer than this to a point shows its readout
constexpr float HOVER_MARK_RADIUS = 5.0f;
constexpr float HOVER_MARK_THICKNESS = 2.0f;
// Segments are cut this many pixels outside the plot, beyond where its clipping
// hides their ends.
constexpr float CUT_MARGIN_PIXELS = 4.0f;
// How much of a band's colour its shade shows: light, so the lines stand out on it.
constexpr float BAND_SHADE_ALPHA = 0.22f;

ImU32 with_alpha(ImU32 col, float alpha) {
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(col);
  c.w *= alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// Text turned a quarter to the left around `center`, for the y-axis label.
void add_vertical_text(ImDrawList* dl, ImVec2 center, ImU32 col, const char* text) {
  const ImVec2 size = ImGui::CalcTextSize(text);
  // The text is laid out flat first; keep the CPU clipping from cutting it before
  // it is turned.
  dl->PushClipRectFullScreen();
  const int first = dl->VtxBuffer.Size;
  dl->AddText(ImVec2(center.x - size.x * 0.5f, center.y - size.y * 0.5f), col, text);
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    const float dx = p.x - center.x, dy = p.y - center.y;
    p = ImVec2(center.x + dy, center.y - dx);
  }
  dl->PopClipRect();
}

// The part of the segment a-b inside the box `xs` by `ys`, in place; false when
// none of it is inside (Liang and Barsky's clipping).
bool clip_segment(ChartPoint& a, ChartPoint& b, const AxisRange& xs, const AxisRange& ys) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  // Keeps the part where p * t <= q.
  const auto keep = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!keep(-dx, a.x - xs.min) || !keep(dx, xs.max - a.x) || !keep(-dy, a.y - ys.min) ||
      !keep(dy, ys.max - a.y)) {
    return false;
  }
  const ChartPoint from = a;
  if (t1 < 1) b = {from.x + t1 * dx, from.y + t1 * dy};
  if (t0 > 0) a = {from.x + t0 * dx, from.y + t0 * dy};
  return true;
}

// The part of the convex polygon `in` inside the box `xs` by `ys`, into `out`
// (Sutherland and Hodgman's clipping, one edge of the box at a time).
void clip_polygon(std::vector<ChartPoint>& in, std::vector<ChartPoint>& out, const AxisRange& xs,
                  const AxisRange& ys) {
  // Each edge keeps the points where `inside` is at least 0.
  const auto edge = [&](auto inside) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const ChartPoint& a = in[i];
      const ChartPoint& b = in[(i + 1) % in.size()];
      const double da = inside(a), db = inside(b);
      if (da >= 0) out.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        const double t = da / (da - db);
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
      }
    }
    in.swap(out);
  };
  edge([&](const ChartPoint& p) { return p.x - xs.min; });
  edge([&](const ChartPoint& p) { return xs.max - p.x; });
  edge([&](const ChartPoint& p) { return p.y - ys.min; });
  edge([&](const ChartPoint& p) { return ys.max - p.y; });
  in.swap(out);
}

bool finite(const ChartBandPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.low) && std::isfinite(p.mid) &&
         std::isfinite(p.high);
}

AxisRange widened(const AxisRange& r, double by) {
  return {r.min - by, r.max + by};
}

// Each segment of the line as a quad of its own with its own anti-aliased fringe.
// ImDrawList::AddPolyline joins segments with mitres whose length it caps: where
// a line turns back on itself (a spike one sample wide) the cap squeezes the
// stroke at both ends of the steep segment to almost nothing, and it shows as a
// column of dashes. Separate quads keep their full width at any angle.
// `ends` holds the two ends of each segment in turn.
void add_segments(ImDrawList* dl, std::span<const ImVec2> ends, ImU32 col, float thickness) {
  const bool anti_aliased = (dl->Flags & ImDrawListFlags_AntiAliasedLines) != 0;
  const float fringe = anti_aliased ? dl->_FringeScale : 0.0f;
  // As ImGui's own strokes: the opaque core is narrower than the stroke by the
  // fringe, which fades out beyond it.
  const float core = std::max(thickness - fringe, 0.0f) * 0.5f;
  const float outer = core + fringe;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const ImU32 clear = col & ~IM_COL32_A_MASK;
  const int segments = static_cast<int>(ends.size() / 2);
  const int vertices = anti_aliased ? 8 : 4;
  dl->PrimReserve(segments * (anti_aliased ? 18 : 6), segments * vertices);
  for (int s = 0; s < segments; ++s) {
    const ImVec2 a = ends[2 * s], b = ends[2 * s + 1];
    float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
      dx /= length;
      dy /= length;
    }
    const ImVec2 n(dy, -dx);  // unit normal; a segment of no length draws nothing
    const auto vtx = [&](ImVec2 p, float along_normal, ImU32 c) {
      dl->PrimWriteVtx(ImVec2(p.x + n.x * along_normal, p.y + n.y * along_normal), uv, c);
    };
    const auto quad = [&](unsigned i0, unsigned i1, unsigned i2, unsigned i3) {
      const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
      for (const unsigned k : {i0, i1, i2, i0, i2, i3})
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    };
    if (!anti_aliased) {
      quad(0, 1, 2, 3);
      vtx(a, core, col);
      vtx(b, core, col);
      vtx(b, -core, col);
      vtx(a, -core, col);
      continue;
    }
    // a: 0 outer, 1 core, 2 -core, 3 -outer; b: 4 to 7 likewise.
    quad(0, 4, 5, 1);
    quad(1, 5, 6, 2);
    quad(2, 6, 7, 3);
    for (const ImVec2 p : {a, b}) {
      vtx(p, outer, clear);
      vtx(p, core, col);
      vtx(p, -core, col);
      vtx(p, -outer, clear);
    }
  }
}

}  // namespace

ImU32 chart_line_colour(std::size_t index) {
  // Distinct hues that read well on a dark background.
  static constexpr ImU32 COLOURS[] = {
      IM_COL32(76, 154, 255, 255),  IM_COL32(255, 159, 64, 255),  IM_COL32(80, 200, 120, 255),
      IM_COL32(240, 82, 82, 255),   IM_COL32(178, 132, 255, 255), IM_COL32(255, 214, 70, 255),
      IM_COL32(72, 214, 214, 255),  IM_COL32(255, 122, 198, 255), IM_COL32(170, 190, 90, 255),
      IM_COL32(190, 150, 110, 255),
  };
  return COLOURS[index % std::size(COLOURS)];
}

namespace {

constexpr std::size_t LINE_COLOURS = 10;  // chart_line_colour's sequence

// FNV-1a: the same name gives the same number on every machine and run.
std::uint32_t name_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

ImU32 chart_name_colour(std::string_view name) {
  return chart_line_colour(name_hash(name) % LINE_COLOURS);
}

std::vector<ImU32> chart_name_colours(const std::vector<std::string_view>& names) {
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(name_hash(names[a]), names[a]) < std::pair(name_hash(names[b]), names[b]);
  });
  std::vector<ImU32> colours(names.size());
  std::vector<bool> taken(LINE_COLOURS, false);
  std::size_t free_left = LINE_COLOURS;
  for (const std::size_t i : order) {
    std::size_t slot = name_hash(names[i]) % LINE_COLOURS;
    if (free_left > 0) {
      while (taken[slot]) slot = (slot + 1) % LINE_COLOURS;
      taken[slot] = true;
      --free_left;
    }
    colours[i] = chart_line_colour(slot);
  }
  return colours;
}

ImU32 chart_band_shade(ImU32 colour) {
  return with_alpha(colour, BAND_SHADE_ALPHA);
}

std::string_view LineChart::line_name(std::size_t i) const {
  return std::string_view(names_).substr(lines_[i].name_begin, lines_[i].name_size);
}

std::string_view LineChart::band_name(std::size_t i) const {
  return std::string_view(names_).substr(bands_[i].name_begin, bands_[i].name_size);
}

void LineChart::begin(std::string_view id, ImVec2 size, std::string_view y_label, float scale,
                      ImU32 backdrop) {
  id_.assign(id);
  y_label_.assign(y_label);
  size_ = size;
  scale_ = scale;
  backdrop_ = backdrop;
}

void LineChart::clear_data() {
  ++data_revision_;
  names_.clear();
  points_.clear();
  lines_.clear();
  band_points_.clear();
  bands_.clear();
  markers_.clear();
}

void LineChart::add_x_marker(double x, std::string_view label) {
  ++data_revision_;
  markers_.push_back({x, names_.size(), label.size()});
  names_.append(label);
}

void LineChart::set_x_axis(std::string_view caption, bool whole_numbers) {
  x_caption_.assign(caption);
  x_whole_numbers_ = whole_numbers;
}

void LineChart::set_readout(std::string_view y_unit, PointNote point_note) {
  y_unit_.assign(y_unit);
  point_note_ = std::move(point_note);
}

void LineChart::start_line(std::string_view name, ImU32 colour, bool in_bounds) {
  ++data_revision_;
  lines_.push_back({names_.size(), name.size(), points_.size(), 0,
                    colour != 0 ? colour : chart_line_colour(lines_.size()), in_bounds});
  names_.append(name);
}

void LineChart::finish_line() {
  lines_.back().count = points_.size() - lines_.back().first;
}

void LineChart::apply_input(bool hovered) {
  // The input is about what the person saw: the plot and ranges of the last frame.
  if (plot_.width() < 1 || plot_.height() < 1) return;
  const ImGuiIO& io = ImGui::GetIO();
  ChartInput input;
  input.pointer_x = (io.MousePos.x - plot_.min.x) / plot_.width();
  input.pointer_y = (plot_.max.y - io.MousePos.y) / plot_.height();
  if (hovered) {
    ImGui::SetItemUsingMouseWheel();  // the wheel zooms here, it scrolls no window
    input.wheel = io.MouseWheel;
    input.wheel_zooms_y = io.KeyCtrl;
    input.double_click = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  }
  // Past ImGui's drag threshold, so that a click or a double click moves nothing.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    input.drag_x = io.MouseDelta.x / plot_.width();
    input.drag_y = -io.MouseDelta.y / plot_.height();
  }
  view_ = next_view(view_, x_range_, y_range_, input);
}

void LineChart::fit_bounds() {
  if (!fitted_.changed({data_revision_, view_})) return;  // x_range_ and y_range_ stand
  const double inf = std::numeric_limits<double>::infinity();
  all_in_bounds_ = std::none_of(lines_.begin(), lines_.end(),
                                [](const Line& l) { return l.in_bounds && l.count > 0; });
  // Every finite value that must be in sight: the lines' points and the bands'
  // ends; on the y axis only those of the lines that count in the bounds.
  const auto each_value = [&](bool y_axis, auto use) {
    for (const Line& line : lines_) {
      if (y_axis && !line.in_bounds && !all_in_bounds_) continue;
      for (std::size_t k = 0; k < line.count; ++k) {
        const ChartPoint& p = points_[line.first + k];
        if (std::isfinite(p.x) && std::isfinite(p.y)) use(p.x, p.y);
      }
    }
    for (const ChartBandPoint& p : band_points_) {
      if (!finite(p)) continue;
      use(p.x, p.low);
      use(p.x, p.high);
    }
  };
  double x0 = inf, x1 = -inf;
  each_value(false, [&](double x, double) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
  });
  // Samples are counted from 0: the x axis hugs them, the y axis gets headroom.
  x_range_ = view_.x.value_or(padded_range(x0, x1, false));
  if (view_.y) {
    y_range_ = *view_.y;
    return;
  }
  // Zoomed into x, the y axis fits the points in sight; when none is, all of them.
  const auto fit_y = [&](bool in_sight_only) {
    double y0 = inf, y1 = -inf;
    each_value(true, [&](double x, double y) {
      if (in_sight_only && (x < x_range_.min || x > x_range_.max)) return;
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    });
    return y0 <= y1 ? std::optional(padded_range(y0, y1, true)) : std::nullopt;
  };
  y_range_ = (view_.x ? fit_y(true) : std::nullopt).value_or(fit_y(false).value_or(AxisRange{}));
}

ImVec2 LineChart::to_screen(const ChartPoint& p) const {
  const double fx = (p.x - x_range_.min) / (x_range_.max - x_range_.min);
  const double fy = (p.y - y_range_.min) / (y_range_.max - y_range_.min);
  return ImVec2(plot_.min.x + static_cast<float>(fx) * plot_.width(),
                plot_.max.y - static_cast<float>(fy) * plot_.height());
}

void LineChart::note_inputs(bool opaque_frame) {
  ui::DrawingInputs& in = inputs_;
  in.clear();
  in.add(opaque_frame);
  in.add(frame_);
  in.add(plot_);
  in.add(x_range_);
  in.add(y_range_);
  in.add(scale_);
  in.add(backdrop_);
  in.add(x_whole_numbers_);
  in.add(data_revision_);  // the lines, bands and markers, without going over them
  in.add_all(std::span<const char>(y_label_));
  in.add_all(std::span<const char>(x_caption_));
  for (const ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_FrameBg, ImGuiCol_Text, ImGuiCol_Border}) {
    in.add(ImGui::GetColorU32(c));
  }
  in.add(ImGui::GetFont());
  in.add(ImGui::GetFontSize());
  in.add(ImGui::GetIO().Fonts->TexID);
  in.add(ImGui::GetFontTexUvWhitePixel());
  in.add(ImGui::GetStyle().CircleTessellationMaxError);
  const ImDrawList* dl = ImGui::GetWindowDrawList();
  in.add(dl->Flags);
  in.add(dl->_FringeScale);
}

float LineChart::hairline() const {
  return std::max(1.0f, std::round(scale_));
}

void LineChart::end() {
  if (size_.x < 1.0f || size_.y < 1.0f) return;
  ImGui::PushID(id_.c_str());
  ImGui::InvisibleButton("##chart", size_);
  const bool hovered = ImGui::IsItemHovered();
  apply_input(hovered);
  frame_ = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float fs = ImGui::GetFontSize();
  const float pad = PAD * scale_;
  const float tick = TICK_LENGTH * scale_;

  fit_bounds();
  // The legend under the axis's caption, the markers' labels in a strip at the
  // plot's top: neither ever covers a line.
  if (legend_laid_out_.changed({data_revision_, frame_.width() - 2 * pad, fs, scale_})) {
    legend_height_ = lay_out_legend(frame_.width() - 2 * pad);
  }
  const float strip = markers_.empty() ? 0 : fs + pad * 0.5f;
  // The y ticks decide how wide their labels are, which decides the plot's width.
  const float frame_h = frame_.height() - 3 * pad - fs - legend_height_ - strip;
  nice_ticks(y_range_, std::max(2, static_cast<int>(frame_h / (fs * 2.5f))), y_ticks_);
  float label_w = 0;
  for (const double v : y_ticks_.values) {
    label_w = std::max(label_w, ImGui::CalcTextSize(format_tick(v, y_ticks_.decimals).c_str()).x);
  }
  const float caption_h = x_caption_.empty() ? 0 : fs + pad * 0.5f;
  plot_ = {ImVec2(frame_.min.x + pad + (y_label_.empty() ? 0 : fs + pad) + label_w + tick +
                      LABEL_GAP * scale_,
                  frame_.min.y + pad + strip),
           ImVec2(frame_.max.x - pad, frame_.max.y - 2 * pad - fs - caption_h - legend_height_)};
  plot_box_ = {ImVec2(plot_.min.x, plot_.min.y - strip), plot_.max};
  if (plot_.width() < 4 || plot_.height() < 4) {
    ImGui::PopID();
    return;
  }
  nice_ticks(x_range_, std::max(2, static_cast<int>(plot_.width() / (fs * 5))), x_ticks_);
  if (x_whole_numbers_) keep_whole_ticks(x_ticks_);

  // Both as clears (see fill_opaque) once the frame's colour as it comes out is
  // known: opaque itself, or translucent (as in the dark theme) over an opaque
  // backdrop. The plot's colour, translucent in the dark theme too, as it comes
  // out over the frame's. These two are most of the chart's pixels.
  const ImU32 frame_colour = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const ImU32 plot_colour = ImGui::GetColorU32(ImGuiCol_FrameBg);
  const auto opaque = [](ImU32 c) { return (c & IM_COL32_A_MASK) == IM_COL32_A_MASK; };
  const std::optional<ImU32> frame_out =
      opaque(frame_colour) ? std::optional(frame_colour)
      : opaque(backdrop_)  ? std::optional(ui::blend_over(frame_colour, backdrop_))
                           : std::nullopt;
  // While nothing it shows changes, the chart's pixels are drawn back from the
  // last frame that drew them: that frame filled every pixel of the chart's
  // rectangle opaquely and drew nothing outside it.
  note_inputs(frame_out.has_value());
  // The whole pixels the frame's fill paints: the chart may lie between pixels.
  const ui::PixelBox box = ui::covered_pixels(frame_.min, frame_.max);
  const ImVec2 box_min(static_cast<float>(box.x0), static_cast<float>(box.y0));
  const ImVec2 box_max(static_cast<float>(box.x1), static_cast<float>(box.y1));
  const bool keepable = frame_out && ui::KeptPixels::keepable(*dl, box_min, box_max);
  if (keepable && kept_.holds(inputs_, box_min, box_max)) {
    kept_.draw_back(*dl);
  } else {
    ui::fill_opaque(*dl, frame_.min, frame_.max, frame_out.value_or(frame_colour));
    const ImU32 plot_fill = frame_out ? ui::blend_over(plot_colour, *frame_out) : plot_colour;
    ui::fill_opaque(*dl, plot_box_.min, plot_box_.max, plot_fill);
    // The fills paint the box's pixels and no others (their corner vertices are
    // never drawn); what follows must stay inside it.
    const int first_vertex = dl->VtxBuffer.Size;
    draw_axes(dl, fs);
    draw_bands(dl);
    draw_marker_rules(dl);
    draw_lines(dl);
    draw_out_of_bounds(dl);
    draw_marker_labels(dl);
    draw_legend(dl);
    dl->AddRect(plot_box_.min, plot_box_.max, ImGui::GetColorU32(ImGuiCol_Border), 0, 0,
                hairline());
    bool inside = true;
    for (int i = first_vertex; i < dl->VtxBuffer.Size && inside; ++i) {
      const ImVec2 p = dl->VtxBuffer[i].pos;
      inside = p.x >= box_min.x && p.y >= box_min.y && p.x <= box_max.x && p.y <= box_max.y;
    }
    if (keepable && inside) kept_.keep(*dl, inputs_, box_min, box_max);
  }
  if (hovered) draw_hover(dl, ImGui::GetIO().MousePos);
  ImGui::PopID();
}

void LineChart::draw_axes(ImDrawList* dl, float font_size) const {
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 grid = with_alpha(text, 0.15f);
  const float tick = TICK_LENGTH * scale_, gap = LABEL_GAP * scale_, line = hairline();
  for (const double v : y_ticks_.values) {
    const float y = to_screen({x_range_.min, v}).y;
    dl->AddLine(ImVec2(plot_.min.x, y), ImVec2(plot_.max.x, y), grid, line);
    dl->AddLine(ImVec2(plot_.min.x - tick, y), ImVec2(plot_.min.x, y), text, line);
    const std::string label = format_tick(v, y_ticks_.decimals);
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    dl->AddText(ImVec2(plot_.min.x - tick - gap - size.x, y - size.y * 0.5f), text, label.c_str());
  }
  for (const double v : x_ticks_.values) {
    const float x = to_screen({v, y_range_.min}).x;
    dl->AddLine(ImVec2(x, plot_.min.y), ImVec2(x, plot_.max.y), grid, line);
    dl->AddLine(ImVec2(x, plot_.max.y), ImVec2(x, plot_.max.y + tick), text, line);
    const std::string label = format_tick(v, x_ticks_.decimals);
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    dl->AddText(ImVec2(x - size.x * 0.5f, plot_.max.y + tick + gap * 0.5f), text, label.c_str());
  }
  if (!x_caption_.empty()) {
    const ImVec2 size = ImGui::CalcTextSize(x_caption_.c_str());
    dl->AddText(ImVec2(plot_.centre().x - size.x * 0.5f,
                       frame_.max.y - PAD * scale_ - size.y - legend_height_),
                text, x_caption_.c_str());
  }
  if (!y_label_.empty()) {
    add_vertical_text(dl, ImVec2(frame_.min.x + PAD * scale_ + font_size * 0.5f, plot_.centre().y),
                      text, y_label_.c_str());
  }
}

AxisRange LineChart::cut_x() const {
  return widened(x_range_, (x_range_.max - x_range_.min) * CUT_MARGIN_PIXELS / plot_.width());
}

AxisRange LineChart::cut_y() const {
  return widened(y_range_, (y_range_.max - y_range_.min) * CUT_MARGIN_PIXELS / plot_.height());
}

template <class PointAt>
void LineChart::draw_polyline(ImDrawList* dl, std::size_t count, PointAt&& point_at, ImU32 col,
                              bool break_at_gaps) {
  // Cut to the view in the data's own precision: zoomed far in, the ends of a
  // segment may lie millions of pixels away.
  const AxisRange xs = cut_x(), ys = cut_y();
  screen_.clear();
  std::optional<ChartPoint> previous;
  std::size_t run = 0;  // points since the stroke last started
  // A run of one point has no segment: it shows as a dot.
  const auto end_run = [&] {
    if (run == 1) dl->AddCircleFilled(to_screen(*previous), LONE_POINT_RADIUS * scale_, col);
    previous.reset();
    run = 0;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<ChartPoint> p = point_at(k);
    if (!p) {
      // A line skips a value it cannot draw; a band's line starts again after it.
      if (break_at_gaps) end_run();
      continue;
    }
    ++run;
    if (previous) {
      ChartPoint a = *previous, b = *p;
      if (clip_segment(a, b, xs, ys)) {
        screen_.push_back(to_screen(a));
        screen_.push_back(to_screen(b));
      }
    }
    previous = p;
  }
  end_run();
  if (!screen_.empty()) add_segments(dl, screen_, col, LINE_THICKNESS * scale_);
}

void LineChart::draw_bands(ImDrawList* dl) {
  if (bands_.empty()) return;
  dl->PushClipRect(plot_.min, plot_.max, true);
  const AxisRange xs = cut_x(), ys = cut_y();
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Each step to the next is a quad cut to the view, as a fan of triangles
  // without anti-aliased fringes: neighbouring quads share their edge exactly, and
  // fringes would show there as seams.
  std::vector<ChartPoint> polygon, scratch;
  for (const Band& band : bands_) {
    const ImU32 shade = chart_band_shade(band.colour);
    for (std::size_t k = 1; k < band.count; ++k) {
      const ChartBandPoint& a = band_points_[band.first + k - 1];
      const ChartBandPoint& b = band_points_[band.first + k];
      if (!finite(a) || !finite(b)) continue;
      polygon = {{a.x, std::min(a.low, a.high)},
                 {b.x, std::min(b.low, b.high)},
                 {b.x, std::max(b.low, b.high)},
                 {a.x, std::max(a.low, a.high)}};
      clip_polygon(polygon, scratch, xs, ys);
      if (polygon.size() < 3) continue;
      const auto n = static_cast<int>(polygon.size());
      dl->PrimReserve((n - 2) * 3, n);
      const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
      for (int i = 1; i + 1 < n; ++i) {
        dl->PrimWriteIdx(base);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
      }
      for (const ChartPoint& p : polygon) dl->PrimWriteVtx(to_screen(p), uv, shade);
    }
  }
  dl->PopClipRect();
}

void LineChart::draw_lines(ImDrawList* dl) {
  dl->PushClipRect(plot_.min, plot_.max, true);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    draw_polyline(
        dl, line.count,
        [&](std::size_t k) -> std::optional<ChartPoint> {
          const ChartPoint& p = points_[line.first + k];
          if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
          return p;
        },
        line.colour, false);
  }
  // A band's own line over the lines it sums up.
  for (const Band& band : bands_) {
    draw_polyline(
        dl, band.count,
        [&](std::size_t k) -> std::optional<ChartPoint> {
          const ChartBandPoint& p = band_points_[band.first + k];
          if (!finite(p)) return std::nullopt;
          return ChartPoint{p.x, p.mid};
        },
        band.colour, true);
  }
  dl->PopClipRect();
}

void LineChart::draw_marker_rules(ImDrawList* dl) const {
  const ImU32 rule = with_alpha(ImGui::GetColorU32(ImGuiCol_Text), 0.45f);
  dl->PushClipRect(plot_box_.min, plot_box_.max, true);
  for (const Marker& m : markers_) {
    if (!marker_shown(m)) continue;
    const float x = marker_screen_x(m);
    dl->AddLine(ImVec2(x, plot_box_.min.y), ImVec2(x, plot_.max.y), rule, hairline());
  }
  dl->PopClipRect();
}

void LineChart::draw_marker_labels(ImDrawList* dl) const {
  const ImU32 text = with_alpha(ImGui::GetColorU32(ImGuiCol_Text), 0.6f);
  const float pad = PAD * scale_;
  dl->PushClipRect(plot_box_.min, plot_box_.max, true);
  // In the strip over the plot that no line reaches, right of the rule, or left
  // of it near the plot's right edge, always whole inside the plot. The newest
  // first: an older label that would run into it is left out.
  float taken_from = std::numeric_limits<float>::infinity();
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) {
    const Marker& m = *it;
    if (!marker_shown(m)) continue;
    const std::string_view label = std::string_view(names_).substr(m.name_begin, m.name_size);
    const float w = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
    const float rule = marker_screen_x(m);
    float x = rule + pad * 0.5f;
    if (x + w > plot_box_.max.x - pad * 0.5f) x = rule - pad * 0.5f - w;
    x = std::max(x, plot_box_.min.x + pad * 0.5f);
    if (x + w > taken_from - pad) continue;
    taken_from = x;
    dl->AddText(ImVec2(x, plot_box_.min.y + pad * 0.25f), text, label.data(),
                label.data() + label.size());
  }
  dl->PopClipRect();
}

void LineChart::draw_out_of_bounds(ImDrawList* dl) const {
  if (all_in_bounds_) return;
  const float fs = ImGui::GetFontSize();
  const float pad = PAD * scale_;
  const float arrow = fs * 0.35f;  // half the arrow's width, and its height
  int above = 0, below = 0;        // marks so far at each edge, one under another
  dl->PushClipRect(plot_.min, plot_.max, true);
  for (const Line& line : lines_) {
    if (line.in_bounds) continue;
    // The newest point in sight says where the line is now.
    const ChartPoint* newest = nullptr;
    for (std::size_t k = line.count; k-- > 0;) {
      const ChartPoint& p = points_[line.first + k];
      if (std::isfinite(p.x) && std::isfinite(p.y) && p.x >= x_range_.min && p.x <= x_range_.max) {
        newest = &p;
        break;
      }
    }
    if (newest == nullptr || (newest->y <= y_range_.max && newest->y >= y_range_.min)) continue;
    const bool up = newest->y > y_range_.max;
    const float row = static_cast<float>(up ? above++ : below++) * (fs + pad * 0.25f);
    const float x = std::clamp(to_screen(*newest).x, plot_.min.x + arrow + pad * 0.5f,
                               plot_.max.x - arrow - pad * 0.5f);
    const float tip = up ? plot_.min.y + pad * 0.5f + row : plot_.max.y - pad * 0.5f - row;
    const float base = up ? tip + arrow * 1.4f : tip - arrow * 1.4f;
    dl->AddTriangleFilled(ImVec2(x, tip), ImVec2(x + arrow, base), ImVec2(x - arrow, base),
                          line.colour);
    // "+300 ms": the value beside the arrow, on the side with room for it.
    const double a = std::abs(newest->y);
    const int decimals = a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
    char number[64];
    std::snprintf(number, sizeof number, "%s%.*f", newest->y < 0 ? "\u2212" : "+", decimals, a);
    const std::string value = y_unit_.empty() ? number : std::string(number) + " " + y_unit_;
    const float w = ImGui::CalcTextSize(value.c_str()).x;
    float tx = x + arrow + pad * 0.5f;
    if (tx + w > plot_.max.x - pad * 0.5f) tx = x - arrow - pad * 0.5f - w;
    const float ty = up ? tip - pad * 0.25f : tip - fs + pad * 0.25f;
    dl->AddText(ImVec2(tx, ty), line.colour, value.c_str());
  }
  dl->PopClipRect();
}

bool LineChart::marker_shown(const Marker& m) const {
  return std::isfinite(m.x) && m.x >= x_range_.min && m.x <= x_range_.max;
}

float LineChart::marker_screen_x(const Marker& m) const {
  return std::round(to_screen({m.x, y_range_.min}).x);
}

float LineChart::lay_out_legend(float width) {
  const std::size_t entries = bands_.size() + lines_.size();  // bands first
  legend_.resize(entries);
  if (entries == 0) return 0;
  const auto entry_name = [&](std::size_t i) {
    return i < bands_.size() ? band_name(i) : line_name(i - bands_.size());
  };
  const float fs = ImGui::GetFontSize();
  const float swatch = fs * 0.6f;
  const float pad = PAD * scale_;
  const float row = fs + LEGEND_ROW_GAP * scale_;
  // Names in rows as wide as the chart, as many to a row as fit; long ones end
  // in "…" at about a third of the width.
  const float max_name = std::max(width * 0.3f - swatch - pad, 4 * fs);
  const auto measure = [](std::string_view t) {
    return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
  };
  ImVec2 at(0, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    LegendEntry& e = legend_[i];
    e.name = ui::elide_to_width(entry_name(i), max_name, measure);
    const float w = swatch + pad * 0.5f + measure(e.name);
    if (at.x > 0 && at.x + w > width) at = ImVec2(0, at.y + row);
    e.at = at;
    at.x += w + 3 * pad;
  }
  return at.y + row + pad * 0.5f;
}

void LineChart::draw_legend(ImDrawList* dl) const {
  if (legend_.empty()) return;
  const float fs = ImGui::GetFontSize();
  const float swatch = fs * 0.6f;
  const float pad = PAD * scale_;
  // Under the axis's caption, where no line ever is: no box of its own.
  const ImVec2 origin(frame_.min.x + pad, frame_.max.y - pad - legend_height_ + pad * 0.5f);
  dl->PushClipRect(frame_.min, frame_.max, true);
  for (std::size_t i = 0; i < legend_.size(); ++i) {
    const LegendEntry& e = legend_[i];
    const ImVec2 sw(origin.x + e.at.x, origin.y + e.at.y + (fs - swatch) * 0.5f);
    if (i < bands_.size()) {
      // The band's shade with its line across, as the plot shows them.
      const ImU32 col = bands_[i].colour;
      dl->AddRectFilled(sw, ImVec2(sw.x + swatch, sw.y + swatch), chart_band_shade(col));
      const float mid = sw.y + swatch * 0.5f;
      dl->AddLine(ImVec2(sw.x, mid), ImVec2(sw.x + swatch, mid), col, LINE_THICKNESS * scale_);
    } else {
      dl->AddRectFilled(sw, ImVec2(sw.x + swatch, sw.y + swatch), lines_[i - bands_.size()].colour);
    }
    dl->AddText(ImVec2(sw.x + swatch + pad * 0.5f, origin.y + e.at.y),
                ImGui::GetColorU32(ImGuiCol_Text), e.name.data(), e.name.data() + e.name.size());
  }
  dl->PopClipRect();
}

void LineChart::draw_hover(ImDrawList* dl, ImVec2 mouse) {
  if (!plot_.contains(mouse)) return;
  const float radius = HOVER_RADIUS * scale_;
  float best = radius * radius;
  std::optional<Hit> hit;
  const auto consider = [&](const ChartPoint& p, Hit at) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const ImVec2 s = to_screen(p);
    if (!plot_.contains(s)) return;  // zoomed away
    const float d = (s.x - mouse.x) * (s.x - mouse.x) + (s.y - mouse.y) * (s.y - mouse.y);
    if (d < best) {
      best = d;
      hit = at;
    }
  };
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    for (std::size_t k = 0; k < lines_[i].count; ++k) {
      consider(points_[lines_[i].first + k], Hit{i, k, false});
    }
  }
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    for (std::size_t k = 0; k < bands_[i].count; ++k) {
      const ChartBandPoint& b = band_points_[bands_[i].first + k];
      if (finite(b)) consider({b.x, b.mid}, Hit{i, k, true});
    }
  }
  if (!hit) return;
  ChartPoint p;
  ImU32 colour;
  std::string_view name;
  if (hit->band) {
    const ChartBandPoint& b = band_points_[bands_[hit->line].first + hit->point];
    p = {b.x, b.mid};
    colour = bands_[hit->line].colour;
    name = band_name(hit->line);
  } else {
    p = points_[lines_[hit->line].first + hit->point];
    colour = lines_[hit->line].colour;
    name = line_name(hit->line);
  }
  dl->AddCircle(to_screen(p), HOVER_MARK_RADIUS * scale_, colour, 0, HOVER_MARK_THICKNESS * scale_);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(name.data(), name.data() + name.size());
  std::string reading = "#" + format_tick(p.x, 0) + ": " + format_tick(p.y, 3);
  if (!y_unit_.empty()) reading += " " + y_unit_;
  if (!hit->band && point_note_) {
    const std::string note = point_note_(hit->line, hit->point);
    if (!note.empty()) reading += ", " + note;
  }
  ImGui::TextUnformatted(reading.c_str());
  if (hit->band) {
    const ChartBandPoint& b = band_points_[bands_[hit->line].first + hit->point];
    const std::string range = format_tick(std::min(b.low, b.high), 3) + " to " +
                              format_tick(std::max(b.low, b.high), 3) +
                              (y_unit_.empty() ? "" : " " + y_unit_);
    ImGui::TextUnformatted(range.c_str());
  }
  ImGui::EndTooltip();
}

}  // namespace kestrave
