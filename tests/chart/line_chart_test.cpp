// The line chart as a person sees it, in headless frames.

#include "chart/line_chart.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "support/soft_raster.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::TextRun;

class LineChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = ImGuiHarness::create();
    ASSERT_TRUE(h.ok()) << h.error().chain();
    harness_ = std::move(h).value();
  }

  // Draws the chart in a window filling the display; `lines` adds the lines.
  template <class Lines>
  std::vector<TextRun> draw(Lines lines, ImVec2 mouse = {-1, -1}) {
    const ImDrawData* data = nullptr;
    ImGui::GetIO().MousePos = mouse;
    for (int i = 0; i < 2; ++i) {
      data = &harness_->frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        chart_.begin("chart", ImVec2(580, 380), "Offset (ms)");
        lines(chart_);
        chart_.end();
        ImGui::End();
      });
    }
    data_ = data;
    shapes_ = harness::read_shapes(*data);
    return harness::read_text(*data, harness_->atlas());
  }
  static bool shows(const std::vector<TextRun>& runs, std::string_view text) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const TextRun& r) { return r.text.find(text) != std::string::npos; });
  }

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

TEST_F(LineChartTest, LegendSitsTopRightOnAnOpaqueFillWithLongNamesCut) {
  const std::vector<ChartPoint> a{{0, 0}, {1, 1}};
  const auto runs = draw([&](LineChart& c) {
    c.add_line("Frankfurt-Bad-Homburg-Reference-Server", a);
    c.add_line("B", a);
  });
  const ChartRect plot = chart_.plot_rect();
  const auto cut = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) {
    return r.text.starts_with("Frankfurt") && r.text.ends_with("\u2026");
  });
  ASSERT_NE(cut, runs.end()) << "the long name ends in an ellipsis";
  // In the plot's right half (the left top is where the page floats its table),
  // at most about a third of the plot wide.
  EXPECT_GT(cut->min.x, plot.centre().x);
  EXPECT_LT(cut->max.x, plot.max.x);
  EXPECT_LT(cut->max.x - cut->min.x, plot.width() * 0.3f);
  // Its fill is opaque: no line shows through the names.
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg) | IM_COL32_A_MASK;
  const auto boxes = harness::shapes_with_colour(shapes_, fill);
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const harness::Shape* b) {
    return b->min().x <= cut->min.x && b->max().x >= cut->max.x && b->min().y <= cut->min.y &&
           b->max().y >= cut->max.y;
  }));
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
  EXPECT_TRUE(shows(runs, "#1  20.000"));
  const auto away = draw([&](LineChart& c) { c.add_line("S", a); }, ImVec2(5, 5));
  EXPECT_FALSE(shows(away, "#1"));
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
