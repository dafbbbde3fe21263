// The line chart as a person sees it, in headless frames.

#include "chart/line_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "support/soft_raster.h"
#include "ui/opaque_fill.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::TextRun;

class LineChartTest : public ::testing::Test {
 protected:
  void SetUp() override { use_scale(1.0f); }

  // A display of 1200 x 800 points at `scale` pixels per point, without
  // anti-aliasing at scales other than 1 (each stroke then a quad to measure).
  void use_scale(float scale) {
    scale_ = scale;
    harness_.reset();
    auto h = ImGuiHarness::create({.display_size = ImVec2(1200 * scale, 800 * scale),
                                   .scale = scale,
                                   .anti_aliased = scale == 1.0f});
    ASSERT_TRUE(h.ok()) << h.error().chain();
    harness_ = std::move(h).value();
    ImGui::SetCurrentContext(harness_->context());
  }

  // Adds a chart's lines, bands and markers; null keeps those it has.
  using Lines = std::function<void(LineChart&)>;

  // One frame of the chart 580 x 380 points in a window at (0, 0); `lines` adds
  // the lines in place of the last frame's. Mouse input is whatever the
  // context's IO holds.
  const ImDrawData& frame(const Lines& lines) {
    return harness_->frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600 * scale_, 400 * scale_));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetCursorScreenPos(ImVec2(10 * scale_, 10 * scale_));
      chart_.begin("chart", ImVec2(580 * scale_, 380 * scale_), "Offset (ms)", scale_);
      if (lines) {
        chart_.clear_data();
        lines(chart_);
      }
      chart_.end();
      ImGui::End();
    });
  }

  // Two frames with the mouse at `mouse` and no button held; what the last showed.
  std::vector<TextRun> draw(const Lines& lines, ImVec2 mouse = {-1, -1}) {
    const ImDrawData* data = nullptr;
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = false;
    for (int i = 0; i < 2; ++i) data = &frame(lines);
    data_ = data;
    shapes_ = harness::read_shapes(*data);
    return harness::read_text(*data, harness_->atlas());
  }

  // Where a value of the chart lies on the screen, as the last frame drew it.
  ImVec2 screen_of(double x, double y) const {
    const ChartRect plot = chart_.plot_rect();
    const AxisRange xs = chart_.x_range(), ys = chart_.y_range();
    return ImVec2(
        plot.min.x + plot.width() * static_cast<float>((x - xs.min) / (xs.max - xs.min)),
        plot.max.y - plot.height() * static_cast<float>((y - ys.min) / (ys.max - ys.min)));
  }
  static bool shows(const std::vector<TextRun>& runs, std::string_view text) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const TextRun& r) { return r.text.find(text) != std::string::npos; });
  }

  float scale_ = 1;
  std::unique_ptr<ImGuiHarness> harness_;
  LineChart chart_;
  std::vector<harness::Shape> shapes_;
  const ImDrawData* data_ = nullptr;
};

TEST_F(LineChartTest, BoundsTicksLegendAndLines) {
  const std::vector<ChartPoint> a{{0, -2}, {1, 0}, {2, 4}, {3, 1}};
  const auto runs = draw([&](LineChart& c) {
    c.add_line("1.Google", a);
    c.add_line("2.Cloudflare", 300, [](std::size_t i) {
      return ChartPoint{static_cast<double>(i), 1.0};
    });
  });
  EXPECT_EQ(chart_.x_range(), (AxisRange{0, 299}));
  EXPECT_DOUBLE_EQ(chart_.y_range().min, -2.3);  // 5 % headroom
  EXPECT_DOUBLE_EQ(chart_.y_range().max, 4.3);
  EXPECT_TRUE(shows(runs, "1.Google"));
  EXPECT_TRUE(shows(runs, "2.Cloudflare"));
  for (const char* tick : {"-2", "0", "2", "4", "100", "200"})
    EXPECT_TRUE(shows(runs, tick)) << tick;
  // Each line in its own colour: the polyline and the legend swatch.
  EXPECT_GE(harness::shapes_with_colour(shapes_, chart_line_colour(0)).size(), 2u);
  EXPECT_GE(harness::shapes_with_colour(shapes_, chart_line_colour(1)).size(), 2u);
  EXPECT_NE(chart_line_colour(0), chart_line_colour(1));
}

// Under the plot, where no line ever is, the names in rows; a long one cut short.
TEST_F(LineChartTest, LegendSitsUnderThePlotWithLongNamesCut) {
  const std::vector<ChartPoint> a{{0, 0}, {1, 1}};
  chart_.set_x_axis("Sample", true);
  const auto runs = draw([&](LineChart& c) {
    c.add_line("Frankfurt-Bad-Homburg-Reference-Server", a);
    c.add_line("B", a);
  });
  const ChartRect plot = chart_.plot_rect();
  const auto cut = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) {
    return r.text.starts_with("Frankfurt") && r.text.ends_with("\u2026");
  });
  ASSERT_NE(cut, runs.end()) << "the long name ends in an ellipsis";
  const auto b =
      std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == "B"; });
  ASSERT_NE(b, runs.end());
  for (const TextRun* name : {&*cut, &*b}) {
    EXPECT_GT(name->min.y, plot.max.y) << name->text;
    EXPECT_LE(name->max.y, 10 + 380.0f) << name->text;  // inside the chart
    EXPECT_GE(name->min.x, 10.0f) << name->text;
  }
  // In one row, the long name at most about a third of the chart wide.
  EXPECT_FLOAT_EQ(b->min.y, cut->min.y);
  EXPECT_GT(b->min.x, cut->max.x);
  EXPECT_LT(cut->max.x - cut->min.x, 580 * 0.3f);
  // Under the axis's caption.
  const auto caption =
      std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == "Sample"; });
  ASSERT_NE(caption, runs.end());
  EXPECT_GT(cut->min.y, caption->max.y - 1);
}

// The dark theme's frame and plot colours are translucent. Over an opaque
// backdrop they are painted as opaque fills of the colours they blend to; over an
// unknown one they are blended as before.
TEST_F(LineChartTest, TranslucentFillsOverAnOpaqueBackdropAreOpaqueFills) {
  const ImU32 window = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const ImU32 field = ImGui::GetColorU32(ImGuiCol_FrameBg);
  ASSERT_NE(window & IM_COL32_A_MASK, IM_COL32_A_MASK) << "the case needs translucent fills";
  ASSERT_NE(field & IM_COL32_A_MASK, IM_COL32_A_MASK);
  const ImU32 backdrop = IM_COL32(14, 17, 23, 255);
  const std::vector<ChartPoint> a{{0, 0}, {1, 1}};
  const auto fills = [&](ImU32 chart_backdrop) {
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
    const ImDrawData& data = harness_->frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      chart_.begin("chart", ImVec2(580, 380), "Offset (ms)", 1.0f, chart_backdrop);
      chart_.clear_data();
      chart_.add_line("S", a);
      chart_.end();
      ImGui::End();
    });
    shapes_ = harness::read_shapes(data);
    std::vector<ui::OpaqueFill> found;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
        if (auto fill = ui::opaque_fill_of(*data.CmdLists[l], cmd)) found.push_back(*fill);
      }
    }
    return found;
  };
  const auto at = [](const ui::OpaqueFill& f, ImVec2 min, ImVec2 max) {
    return f.min.x == min.x && f.min.y == min.y && f.max.x == max.x && f.max.y == max.y;
  };

  const std::vector<ui::OpaqueFill> over = fills(backdrop);
  const ChartRect plot = chart_.plot_rect();
  ASSERT_EQ(over.size(), 2u);
  const ImU32 frame_out = ui::blend_over(window, backdrop);
  EXPECT_TRUE(at(over[0], ImVec2(10, 10), ImVec2(590, 390)));
  EXPECT_EQ(over[0].colour, frame_out);
  EXPECT_TRUE(at(over[1], plot.min, plot.max));
  EXPECT_EQ(over[1].colour, ui::blend_over(field, frame_out));
  EXPECT_TRUE(harness::shapes_with_colour(shapes_, window).empty());
  EXPECT_TRUE(harness::shapes_with_colour(shapes_, field).empty());

  for (const ImU32 unknown : {ImU32{0}, IM_COL32(14, 17, 23, 128)}) {
    EXPECT_TRUE(fills(unknown).empty());
    EXPECT_EQ(harness::shapes_with_colour(shapes_, window).size(), 1u);
    EXPECT_EQ(harness::shapes_with_colour(shapes_, field).size(), 1u);
  }
}

TEST_F(LineChartTest, HoverReadsTheNearestPoint) {
  const std::vector<ChartPoint> a{{0, 10}, {1, 20}, {2, 15}};
  // First frame finds the plot; then put the mouse on point #1.
  draw([&](LineChart& c) { c.add_line("S", a); });
  const ChartRect plot = chart_.plot_rect();
  const ImVec2 p1(plot.min.x + plot.width() * 0.5f,
                  plot.max.y - plot.height() * static_cast<float>(
                                                   (20 - chart_.y_range().min) /
                                                   (chart_.y_range().max - chart_.y_range().min)));
  const auto runs = draw([&](LineChart& c) { c.add_line("S", a); }, ImVec2(p1.x + 3, p1.y + 2));
  EXPECT_TRUE(shows(runs, "#1: 20.000"));
  const auto away = draw([&](LineChart& c) { c.add_line("S", a); }, ImVec2(5, 5));
  EXPECT_FALSE(shows(away, "#1"));

  // With a unit and a note of the caller's for the point: the sample's time, say.
  chart_.set_readout("ms", [](std::size_t line, std::size_t point) {
    return "line " + std::to_string(line) + " at 21:14:0" + std::to_string(point);
  });
  const auto noted = draw([&](LineChart& c) { c.add_line("S", a); }, ImVec2(p1.x + 3, p1.y + 2));
  EXPECT_TRUE(shows(noted, "#1: 20.000 ms, line 0 at 21:14:01"));
}

// The x axis of samples: ticks only at whole samples however far it is zoomed in,
// and a caption under them.
TEST_F(LineChartTest, WholeNumberTicksAndACaptionOnTheXAxis) {
  const std::vector<ChartPoint> a{{0, 1}, {1, 2}, {2, 1}, {3, 2}};
  chart_.set_x_axis("Sample", true);
  const auto runs = draw([&](LineChart& c) { c.add_line("S", a); });
  EXPECT_TRUE(shows(runs, "Sample"));
  for (const char* tick : {"0", "1", "2", "3"}) EXPECT_TRUE(shows(runs, tick)) << tick;
  for (const char* half : {"0.5", "1.5", "2.5"}) EXPECT_FALSE(shows(runs, half)) << half;
  // The caption sits under the plot.
  const auto caption =
      std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == "Sample"; });
  ASSERT_NE(caption, runs.end());
  EXPECT_GT(caption->min.y, chart_.plot_rect().max.y);
}

// Lines keep their names' colours and never share one while the sequence lasts.
TEST(ChartNameColoursTest, DistinctAndStableByName) {
  const std::vector<std::string_view> six = {
      "1.Ahead", "東京", "Primary GPS-disciplined", "大阪 サーバー 第二", "5.Silent", "6.Rate"};
  const std::vector<ImU32> colours = chart_name_colours(six);
  ASSERT_EQ(colours.size(), six.size());
  for (std::size_t i = 0; i < six.size(); ++i) {
    for (std::size_t k = i + 1; k < six.size(); ++k) EXPECT_NE(colours[i], colours[k]) << i << k;
  }
  // The same names in another order, or some of them: the same colour each.
  std::vector<std::string_view> reversed(six.rbegin(), six.rend());
  const std::vector<ImU32> again = chart_name_colours(reversed);
  for (std::size_t i = 0; i < six.size(); ++i) EXPECT_EQ(again[six.size() - 1 - i], colours[i]);
  // A name alone has the colour its name gives it.
  EXPECT_EQ(chart_name_colours({"6.Rate"}), std::vector<ImU32>{chart_name_colour("6.Rate")});
  // Beyond the sequence's ten colours, lines share them rather than fail.
  std::vector<std::string> many;
  for (int i = 0; i < 14; ++i) many.push_back("server " + std::to_string(i));
  const std::vector<std::string_view> many_views(many.begin(), many.end());
  EXPECT_EQ(chart_name_colours(many_views).size(), 14u);
}

// Where a run began: a rule across the plot at its first sample, its label in a
// strip along the plot's top that no line reaches; none where the x axis does
// not reach.
TEST_F(LineChartTest, MarkersRuleThePlotWhereTheyAre) {
  const std::vector<ChartPoint> a{{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 0}};
  const auto runs = draw([&](LineChart& c) {
    c.add_line("S", a);
    c.add_x_marker(2, "Run 2 21:14:05");
    c.add_x_marker(40, "Run 9 22:00:00");
  });
  const auto label = std::find_if(runs.begin(), runs.end(),
                                  [](const TextRun& r) { return r.text == "Run 2 21:14:05"; });
  ASSERT_NE(label, runs.end());
  const ChartRect plot = chart_.plot_rect();
  const float x = screen_of(2, 0).x;
  EXPECT_NEAR(label->min.x, x, 8.0f);
  EXPECT_LE(label->max.y, plot.min.y + 1) << "over the lines' area, not in it";
  EXPECT_GT(label->min.y, 10.0f);
  EXPECT_FALSE(shows(runs, "Run 9"));
}

// A run's label lies over no line and has no box of its own; near the plot's
// right edge it turns to the rule's left, whole inside the plot; an older label
// that would run into a newer one is left out.
TEST_F(LineChartTest, AMarkersLabelStaysClearOfTheLinesAndInsideThePlot) {
  const std::vector<ChartPoint> low{{0, 0}, {4, 0}};
  const std::vector<ChartPoint> high{{0, 10}, {4, 10}};
  const auto runs = draw([&](LineChart& c) {
    c.add_line("Low", low);
    c.add_line("High", high);
    c.add_x_marker(1, "Run 2 21:14:05");
    c.add_x_marker(3.9, "Run 3 21:20:00");
    c.add_x_marker(3.8, "Run 4 21:21:00");
  });
  const ChartRect plot = chart_.plot_rect();
  const auto named = [&](std::string_view text) {
    const auto it =
        std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) { return r.text == text; });
    return it == runs.end() ? nullptr : &*it;
  };
  const TextRun* first = named("Run 2 21:14:05");
  const TextRun* last = named("Run 4 21:21:00");
  ASSERT_TRUE(first && last);
  EXPECT_EQ(named("Run 3 21:20:00"), nullptr) << "it would run into Run 4's";
  EXPECT_LE(last->max.x, plot.max.x);
  EXPECT_LT(last->max.x, screen_of(3.8, 0).x) << "left of its rule";
  // The high line runs along the top of the lines' area, below the labels.
  EXPECT_LT(first->max.y, screen_of(1, 10).y);
  // Nothing filled behind the words but the plot itself.
  for (const harness::Shape& s : shapes_) {
    if (s.glyph || s.min().x < first->min.x - 1 || s.max().x > first->max.x + 1) continue;
    EXPECT_FALSE(s.min().y <= first->min.y && s.max().y >= first->max.y) << "a box behind it";
  }
}

// A line kept out of the bounds (a server far from the others) leaves the range
// to the rest; while its newest point lies beyond it, an arrow at the edge and
// the value say where, in its colour.
TEST_F(LineChartTest, ALineOutOfTheBoundsShowsAtThePlotsEdge) {
  const std::vector<ChartPoint> near{{0, -1}, {1, 1}, {2, 0.5}};
  const std::vector<ChartPoint> far{{0, 299.4}, {1, 300.2}, {2, 300.4}};
  const std::vector<ChartPoint> back{{0, 300}, {2, 0.2}};
  const ImU32 far_colour = chart_line_colour(3);
  chart_.set_readout("ms");
  auto runs = draw([&](LineChart& c) {
    c.add_line("Near", near);
    c.add_line("Far", far, far_colour, false);
    c.add_line("Back", back, chart_line_colour(4), false);
  });
  EXPECT_LT(chart_.y_range().max, 2.0);
  EXPECT_GT(chart_.y_range().min, -2.0);
  const auto mark =
      std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == "+300 ms"; });
  ASSERT_NE(mark, runs.end());
  EXPECT_EQ(mark->colour, far_colour);
  const ChartRect plot = chart_.plot_rect();
  EXPECT_GE(mark->min.y, plot.min.y - 1);
  EXPECT_LT(mark->max.y, plot.centre().y) << "at the top edge";
  EXPECT_LE(mark->max.x, plot.max.x);
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                          [](const TextRun& r) { return r.text.ends_with(" ms"); }),
            1)
      << "a line back in range needs no mark";
  EXPECT_FALSE(harness::shapes_with_colour(shapes_, far_colour).empty()) << "the arrow";

  // Below the range, a minus sign; and with no line counting, every line does.
  const std::vector<ChartPoint> under{{0, -40}, {2, -42.26}};
  runs = draw([&](LineChart& c) {
    c.add_line("Near", near);
    c.add_line("Under", under, far_colour, false);
  });
  EXPECT_TRUE(shows(runs, "\u221242.3 ms"));
  runs = draw([&](LineChart& c) { c.add_line("Far", far, far_colour, false); });
  EXPECT_GT(chart_.y_range().max, 300.0);
  EXPECT_FALSE(shows(runs, " ms"));
}

// A line given a colour keeps it, wherever it comes among the lines; the colour
// chosen by name does not depend on the other names.
TEST_F(LineChartTest, ALineKeepsTheColourItsNameGivesIt) {
  const std::vector<ChartPoint> a{{0, 0}, {1, 1}};
  const ImU32 noisy = chart_name_colour("Noisy D");
  EXPECT_EQ(noisy, chart_name_colour("Noisy D"));
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"Noisy D"}, {"1.Google", "Noisy D"}, {"Z", "Y", "Noisy D"}}) {
    draw([&](LineChart& c) {
      for (const std::string& n : names) c.add_line(n, a, chart_name_colour(n));
    });
    // Its stroke and its legend swatch.
    EXPECT_GE(harness::shapes_with_colour(shapes_, noisy).size(), 2u) << names.size();
  }
}

// Spikes one sample wide: each segment climbs hundreds of pixels over a few.
// Rasterised as the GPU would, every pixel row a steep segment crosses shows the
// line next to where it should be, so it reads as one stroke rather than a
// column of dashes.
TEST_F(LineChartTest, SteepZigZagIsUnbrokenFromBottomToTop) {
  constexpr std::size_t COUNT = 60;
  const auto value = [](std::size_t i) { return i % 2 == 0 ? 0.0 : 100.0; };
  draw([&](LineChart& c) {
    c.add_line("spiky", COUNT, [&](std::size_t i) {
      return ChartPoint{static_cast<double>(i), value(i)};
    });
  });
  int tw = 0, th = 0;
  const unsigned char* atlas = harness_->atlas_rgba(&tw, &th);
  const harness::Image img = harness::rasterise(*data_, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  const ChartRect plot = chart_.plot_rect();
  const auto blue_at = [&](int x, int y) {
    return static_cast<float>(img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + 2]);
  };
  // How much of the line's colour a pixel shows over the plot's own fill.
  const float fill_blue =
      blue_at(static_cast<int>(plot.min.x) + 3, static_cast<int>(plot.max.y) - 3);
  const float line_blue = static_cast<float>((chart_line_colour(0) >> IM_COL32_B_SHIFT) & 0xFF);
  const auto coverage = [&](int x, int y) {
    return (blue_at(x, y) - fill_blue) / (line_blue - fill_blue);
  };
  const AxisRange ys = chart_.y_range();
  const auto screen = [&](std::size_t i) {
    return ImVec2(
        plot.min.x + plot.width() * static_cast<float>(i) / (COUNT - 1),
        plot.max.y - plot.height() * static_cast<float>((value(i) - ys.min) / (ys.max - ys.min)));
  };
  int rows = 0, broken = 0;
  // The left half: the legend covers the top right.
  for (std::size_t i = 0; screen(i + 1).x < plot.centre().x; ++i) {
    const ImVec2 a = screen(i), b = screen(i + 1);
    // Rows a few pixels away from the ends, where no neighbouring segment is near.
    for (int y = static_cast<int>(std::min(a.y, b.y)) + 3;
         y < static_cast<int>(std::max(a.y, b.y)) - 3; ++y) {
      const float along = (static_cast<float>(y) + 0.5f - a.y) / (b.y - a.y);
      const float centre = a.x + along * (b.x - a.x);
      float best = 0;
      for (int x = static_cast<int>(centre - 2); x <= static_cast<int>(centre + 2); ++x) {
        if (std::abs(static_cast<float>(x) + 0.5f - centre) <= 1.5f)
          best = std::max(best, coverage(x, y));
      }
      ++rows;
      // A stroke 1.5 pixels wide with a 1-pixel fringe shows at least 3/4 of its
      // colour at the pixel centre nearest to it in each row.
      if (best < 0.5f) ++broken;
    }
  }
  EXPECT_GT(rows, 3000);
  EXPECT_EQ(broken, 0) << "of " << rows << " rows";
}

// A hundred samples of a slow rise with a spike at 80.
void rising_line(LineChart& c, std::size_t count = 100) {
  c.add_line("S", count, [](std::size_t i) {
    return ChartPoint{static_cast<double>(i), i == 80 ? 500.0 : static_cast<double>(i) * 0.1};
  });
}

TEST_F(LineChartTest, WheelZoomsAroundThePointerAndDoubleClickRestores) {
  draw([](LineChart& c) { rising_line(c); });
  const AxisRange auto_x = chart_.x_range(), auto_y = chart_.y_range();
  ASSERT_EQ(auto_x, (AxisRange{0, 99}));
  ImGuiIO& io = ImGui::GetIO();

  // Two steps in with the pointer over sample 20: sample 20 stays at the same
  // place across the plot (whose edge moves when the y labels change width).
  const ImVec2 at = screen_of(20, 5);
  const auto across = [&] {
    return (20 - chart_.x_range().min) / (chart_.x_range().max - chart_.x_range().min);
  };
  const double before = across();
  io.MousePos = at;
  io.MouseWheel = 2;
  frame([](LineChart& c) { rising_line(c); });
  draw([](LineChart& c) { rising_line(c); }, at);
  const double span = 99 * CHART_ZOOM_STEP * CHART_ZOOM_STEP;
  EXPECT_NEAR(chart_.x_range().max - chart_.x_range().min, span, 1e-9);
  // ImGui floors the pointer to whole pixels: one pixel of the plot.
  EXPECT_NEAR(across(), before, 1.0 / chart_.plot_rect().width());
  // The y axis fits what is in sight: the spike at 80 is out of it.
  EXPECT_LT(chart_.y_range().max, 10);
  EXPECT_TRUE(chart_.view().x.has_value());
  EXPECT_FALSE(chart_.view().y.has_value());

  // Ctrl + wheel zooms y instead; x stays.
  const AxisRange zoomed_x = chart_.x_range(), fitted_y = chart_.y_range();
  io.KeyCtrl = true;
  io.MouseWheel = 1;
  frame([](LineChart& c) { rising_line(c); });
  io.KeyCtrl = false;
  draw([](LineChart& c) { rising_line(c); }, at);
  EXPECT_EQ(chart_.x_range(), zoomed_x);
  EXPECT_NEAR(chart_.y_range().max - chart_.y_range().min,
              (fitted_y.max - fitted_y.min) * CHART_ZOOM_STEP, 1e-9);

  // A double click returns both axes to the automatic bounds.
  for (const bool down : {true, false, true, false}) {
    io.MouseDown[0] = down;
    frame([](LineChart& c) { rising_line(c); });
  }
  draw([](LineChart& c) { rising_line(c); }, at);
  EXPECT_EQ(chart_.view(), ChartView{});
  EXPECT_EQ(chart_.x_range(), auto_x);
  EXPECT_EQ(chart_.y_range(), auto_y);
}

TEST_F(LineChartTest, DragPansAndNewSamplesLeaveTheViewWhereItIs) {
  draw([](LineChart& c) { rising_line(c); });
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = screen_of(50, 5);
  io.MouseWheel = 3;  // zoom in first, then pan
  frame([](LineChart& c) { rising_line(c); });
  draw([](LineChart& c) { rising_line(c); }, screen_of(50, 5));
  const AxisRange before = chart_.x_range();
  const float width = chart_.plot_rect().width();

  // Press, then move 120 pixels to the right in steps; the data follow the pointer.
  const ImVec2 start = screen_of(50, 5);
  io.MousePos = start;
  io.MouseDown[0] = true;
  frame([](LineChart& c) { rising_line(c); });
  for (int step = 1; step <= 6; ++step) {
    io.MousePos = ImVec2(start.x + 20.0f * static_cast<float>(step), start.y + 3);
    frame([](LineChart& c) { rising_line(c); });
  }
  io.MouseDown[0] = false;
  draw([](LineChart& c) { rising_line(c); }, ImVec2(-1, -1));
  const double span = before.max - before.min;
  // ImGui holds the first pixels back until the drag passes its threshold.
  const double threshold = io.MouseDragThreshold;
  const double moved = (before.min - chart_.x_range().min) * width / span;
  EXPECT_LE(moved, 120.0 + 1e-3);
  EXPECT_GE(moved, 120.0 - threshold - 20.0);
  EXPECT_NEAR(chart_.x_range().max - chart_.x_range().min, span, 1e-9);
  EXPECT_FALSE(chart_.view().y.has_value()) << "a drag along x leaves y automatic";

  // Fifty new samples arrive: the view stays, and the readout still reads the
  // point under the pointer.
  const AxisRange panned = chart_.x_range();
  const auto more = [](LineChart& c) { rising_line(c, 150); };
  draw(more, ImVec2(-1, -1));
  EXPECT_EQ(chart_.x_range(), panned);
  const double sample = std::round((panned.min + panned.max) / 2);
  const auto runs = draw(more, screen_of(sample, sample * 0.1));
  char readout[32];
  std::snprintf(readout, sizeof readout, "#%g: %.3f", sample, sample * 0.1);
  EXPECT_TRUE(shows(runs, readout)) << readout;
}

// Frames that add nothing show the lines the chart was last given, vertex for
// vertex, with their readout; the bounds still follow the view meanwhile, and
// follow new lines once they come.
TEST_F(LineChartTest, LinesStayUntilClearedAndTheBoundsFollowEveryChange) {
  const auto vertices = [&] {
    std::vector<ImDrawVert> all;
    for (int l = 0; l < data_->CmdListsCount; ++l) {
      const ImVector<ImDrawVert>& v = data_->CmdLists[l]->VtxBuffer;
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  };
  const auto same = [](const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
  };
  draw([](LineChart& c) { rising_line(c); });
  const std::vector<ImDrawVert> given = vertices();
  const AxisRange auto_x = chart_.x_range(), auto_y = chart_.y_range();
  draw(nullptr);
  EXPECT_TRUE(same(vertices(), given));
  EXPECT_EQ(chart_.line_count(), 1u);
  EXPECT_TRUE(shows(draw(nullptr, screen_of(20, 2)), "#20: 2.000"));

  // A zoom: the bounds fit the points in sight, of the lines kept.
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 at = screen_of(20, 2);
  io.MousePos = at;
  io.MouseWheel = 2;
  frame(nullptr);
  draw(nullptr, at);
  EXPECT_NEAR(chart_.x_range().max - chart_.x_range().min, 99 * CHART_ZOOM_STEP * CHART_ZOOM_STEP,
              1e-9);
  EXPECT_LT(chart_.y_range().max, 10) << "the spike at 80 is out of sight";
  for (const bool down : {true, false, true, false}) {
    io.MouseDown[0] = down;
    frame(nullptr);
  }
  draw(nullptr);
  EXPECT_EQ(chart_.x_range(), auto_x);
  EXPECT_EQ(chart_.y_range(), auto_y);
  EXPECT_TRUE(same(vertices(), given)) << "back where it started";

  // New lines in place of the old: fifty samples more, then none at all.
  draw([](LineChart& c) { rising_line(c, 150); });
  EXPECT_EQ(chart_.x_range(), (AxisRange{0, 149}));
  draw(nullptr);
  EXPECT_EQ(chart_.x_range(), (AxisRange{0, 149}));
  draw([](LineChart&) {});
  EXPECT_EQ(chart_.line_count(), 0u);
  EXPECT_EQ(chart_.y_range(), (AxisRange{0, 1}));
}

// Padding, tick length, strokes and the readout's reach grow with the display
// scale like every other size.
TEST_F(LineChartTest, MetricsFollowTheDisplayScale) {
  struct Measured {
    float top_pad, right_pad, tick, tick_width;
    bool reads_at_40px;
  };
  const auto measure = [&](float scale) {
    use_scale(scale);
    const std::vector<ChartPoint> a{{0, 0}, {1, 10}, {2, 5}};
    draw([&](LineChart& c) { c.add_line("S", a); });
    const ChartRect plot = chart_.plot_rect();
    Measured m{};
    m.top_pad = plot.min.y - 10 * scale;
    m.right_pad = 590 * scale - plot.max.x;
    // The y-axis ticks: short strokes in the text colour ending at the plot's
    // left edge (ImGui draws lines through pixel centres, half a pixel in).
    for (const harness::Shape* s :
         harness::shapes_with_colour(shapes_, ImGui::GetColorU32(ImGuiCol_Text))) {
      harness::Segment seg;
      if (harness::as_segment(*s, &seg) && seg.from.y == seg.to.y &&
          std::abs(std::max(seg.from.x, seg.to.x) - plot.min.x) <= 1.0f) {
        m.tick = seg.length();
        m.tick_width = seg.width;
      }
    }
    // 40 pixels right of point #1: inside the readout's reach only when it scales.
    const ImVec2 p1 = screen_of(1, 10);
    m.reads_at_40px =
        shows(draw([&](LineChart& c) { c.add_line("S", a); }, ImVec2(p1.x + 40, p1.y)), "#1");
    return m;
  };
  const Measured two = measure(2.0f);
  EXPECT_NEAR(two.top_pad, 2 * 6.0f, 1e-3);
  EXPECT_NEAR(two.right_pad, 2 * 6.0f, 1e-3);
  EXPECT_NEAR(two.tick, 2 * 4.0f, harness::stroke_width_tolerance(8, 1200));
  EXPECT_NEAR(two.tick_width, 2.0f, harness::stroke_width_tolerance(2, 1200));
  EXPECT_TRUE(two.reads_at_40px);
  const Measured one = measure(1.0f);
  EXPECT_NEAR(one.top_pad, 6.0f, 1e-3);
  EXPECT_NEAR(one.right_pad, 6.0f, 1e-3);
  EXPECT_FALSE(one.reads_at_40px);
}

// A consensus over servers' lines: the band from -0.5 to +0.5 with a gap where
// there was none (steps 40 to 49), its own line at 0, and a server's line at 2.
constexpr ImU32 BAND_COLOUR = IM_COL32(235, 235, 235, 255);
void band_and_line(LineChart& c) {
  c.add_band("Consensus", BAND_COLOUR, 100, [](std::size_t i) {
    const double v = i >= 40 && i < 50 ? NAN : 0.0;
    return ChartBandPoint{static_cast<double>(i), v - 0.5, v, v + 0.5};
  });
  c.add_line("S", 100, [](std::size_t i) { return ChartPoint{static_cast<double>(i), 2.0}; });
}

// Rasterised as the GPU would: the band shades the plot between its ends, behind
// the lines and without seams between its steps, leaves its gap unshaded, counts
// in the bounds and is named in the legend before the lines.
TEST_F(LineChartTest, BandShadesItsRangeBehindTheLines) {
  const auto runs = draw(band_and_line);
  EXPECT_LT(chart_.y_range().min, -0.5) << "the band's low end is in sight";
  ASSERT_EQ(chart_.band_count(), 1u);
  EXPECT_EQ(chart_.band_name(0), "Consensus");
  const auto named = [&](std::string_view name) {
    return std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) { return r.text == name; });
  };
  ASSERT_NE(named("Consensus"), runs.end());
  ASSERT_NE(named("S"), runs.end());
  EXPECT_LT(named("Consensus")->min.x, named("S")->min.x) << "the band heads the legend";

  int tw = 0, th = 0;
  const unsigned char* atlas = harness_->atlas_rgba(&tw, &th);
  const harness::Image img = harness::rasterise(*data_, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  const auto red_at = [&](ImVec2 p) {
    const auto x = static_cast<std::size_t>(p.x), y = static_cast<std::size_t>(p.y);
    return static_cast<int>(img.rgba[(y * img.width + x) * 4]);
  };
  const int fill = red_at(screen_of(25, 1.2));
  const int shaded = red_at(screen_of(25, -0.25));
  EXPECT_GT(shaded, fill + 20) << "a light shade over the plot's fill";
  EXPECT_EQ(red_at(screen_of(45, -0.25)), fill) << "no shade in the gap";
  EXPECT_EQ(red_at(screen_of(25, 0.75)), fill) << "none above the band";
  // Along a row inside the band, every pixel shows the same shade, but where a
  // grid line runs under it (seen above the band): no seam where one step meets
  // the next.
  const float y = screen_of(0, -0.25).y, above = screen_of(0, 1.2).y;
  int compared = 0;
  for (float x = screen_of(1, 0).x; x < screen_of(39, 0).x; x += 1.0f) {
    if (red_at(ImVec2(x, above)) != fill) continue;
    ++compared;
    ASSERT_EQ(red_at(ImVec2(x, y)), shaded) << "at x " << x;
  }
  EXPECT_GT(compared, 150);
  // The server's line is drawn after the shade, the band's own line after both.
  const auto first_of = [&](ImU32 colour) {
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
      if (!shapes_[i].glyph && shapes_[i].colour == colour) return i;
    }
    return shapes_.size();
  };
  EXPECT_LT(first_of(chart_band_shade(BAND_COLOUR)), first_of(chart_line_colour(0)));
  EXPECT_LT(first_of(chart_line_colour(0)), first_of(BAND_COLOUR));
}

// Zoomed far into the band, the whole plot lies inside it: the quads cut to the
// view still cover it all, whatever size they had.
TEST_F(LineChartTest, BandZoomedIntoCoversThePlot) {
  chart_.set_view({AxisRange{10, 12}, AxisRange{-1e-6, 1e-6}});
  draw(band_and_line);
  int tw = 0, th = 0;
  const unsigned char* atlas = harness_->atlas_rgba(&tw, &th);
  const harness::Image img = harness::rasterise(*data_, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  const ChartRect plot = chart_.plot_rect();
  const auto pixel = [&](float fx, float fy) {
    const auto x = static_cast<std::size_t>(plot.min.x + plot.width() * fx);
    const auto y = static_cast<std::size_t>(plot.min.y + plot.height() * fy);
    return std::array<int, 3>{img.rgba[(y * img.width + x) * 4],
                              img.rgba[(y * img.width + x) * 4 + 1],
                              img.rgba[(y * img.width + x) * 4 + 2]};
  };
  // The lower left quarter: away from the legend and from the lines at 0 and 0.5.
  const auto reference = pixel(0.1f, 0.9f);
  for (const float fx : {0.05f, 0.3f, 0.45f}) {
    for (const float fy : {0.7f, 0.8f, 0.95f})
      EXPECT_EQ(pixel(fx, fy), reference) << fx << ", " << fy;
  }
  EXPECT_FALSE(harness::shapes_with_colour(shapes_, chart_band_shade(BAND_COLOUR)).empty());
}

TEST_F(LineChartTest, EmptyAndFlatChartsStillDrawAxes) {
  auto runs = draw([](LineChart&) {});
  EXPECT_EQ(chart_.line_count(), 0u);
  EXPECT_EQ(chart_.y_range(), (AxisRange{0, 1}));
  runs = draw([](LineChart& c) {
    c.add_line("one", 1, [](std::size_t) { return ChartPoint{0, 5000}; });
  });
  EXPECT_EQ(chart_.y_range(), (AxisRange{4500, 5500}));
  EXPECT_TRUE(shows(runs, "5000"));
}

}  // namespace
}  // namespace kestrave
