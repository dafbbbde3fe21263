#include "chart/chart_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrave {
namespace {

constexpr AxisRange SHOWN_X{0, 100};
constexpr AxisRange SHOWN_Y{-10, 10};

// The cases' fractions are exact in float; ranges then come from a few double
// multiplications and additions of values near 100: a few ulps of that size.
void expect_range(const std::optional<AxisRange>& got, const std::optional<AxisRange>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_NEAR(got->min, want->min, 1e-12);
  EXPECT_NEAR(got->max, want->max, 1e-12);
}

TEST(ChartViewTest, WheelDragAndDoubleClick) {
  const auto wheel = [](float steps, float x, float y, bool ctrl = false) {
    return ChartInput{.wheel = steps, .wheel_zooms_y = ctrl, .pointer_x = x, .pointer_y = y};
  };
  const auto drag = [](float dx, float dy) { return ChartInput{.drag_x = dx, .drag_y = dy}; };
  const ChartView automatic;
  const ChartView zoomed_x{AxisRange{20, 60}, std::nullopt};
  const ChartView zoomed_both{AxisRange{20, 60}, AxisRange{0, 4}};
  const double in = CHART_ZOOM_STEP;  // one step in keeps this share of the span
  struct Case {
    const char* what;
    ChartView view;
    ChartInput input;
    ChartView expected;
  };
  const Case cases[] = {
      {"no input changes nothing", automatic, {}, automatic},
      {"no input keeps a zoom", zoomed_both, {}, zoomed_both},
      // The value under the pointer stays under it.
      {"wheel zooms x in around the pointer",
       automatic,
       wheel(1, 0.25f, 0.5f),
       {AxisRange{25 - 25 * in, 25 + 75 * in}, std::nullopt}},
      {"wheel at the left edge keeps the left edge",
       automatic,
       wheel(1, 0, 0.5f),
       {AxisRange{0, 100 * in}, std::nullopt}},
      {"two steps towards the person zoom out",
       automatic,
       wheel(-2, 0.5f, 0.5f),
       {AxisRange{50 - 50 / (in * in), 50 + 50 / (in * in)}, std::nullopt}},
      {"wheel zooms a zoomed x further",
       zoomed_x,
       wheel(1, 0.5f, 0.5f),
       {AxisRange{40 - 20 * in, 40 + 20 * in}, std::nullopt}},
      {"ctrl wheel zooms y around the pointer, x stays automatic",
       automatic,
       wheel(1, 0.5f, 0.75f, true),
       {std::nullopt, AxisRange{5 - 15 * in, 5 + 5 * in}}},
      {"a pointer outside the plot counts as its edge",
       automatic,
       wheel(1, 1.5f, 0.5f),
       {AxisRange{100 - 100 * in, 100}, std::nullopt}},
      // The data follow the pointer: dragging right shows earlier samples.
      {"drag right pans x left",
       automatic,
       drag(0.125f, 0),
       {AxisRange{-12.5, 87.5}, std::nullopt}},
      {"drag pans a zoomed x by its own span",
       zoomed_x,
       drag(-0.25f, 0),
       {AxisRange{30, 70}, std::nullopt}},
      {"drag along y leaves an automatic y axis alone", automatic, drag(0, 0.125f), automatic},
      {"drag pans y once it is zoomed",
       zoomed_both,
       drag(0, 0.25f),
       {AxisRange{20, 60}, AxisRange{-1, 3}}},
      {"double click returns to automatic bounds", zoomed_both, {.double_click = true}, automatic},
      {"double click wins over a wheel in the same frame",
       zoomed_x,
       {.wheel = 3, .double_click = true},
       automatic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartView got =
        next_view(c.view, c.view.x.value_or(SHOWN_X), c.view.y.value_or(SHOWN_Y), c.input);
    expect_range(got.x, c.expected.x);
    expect_range(got.y, c.expected.y);
  }
}

TEST(ChartViewTest, ZoomStopsBeforeRangesStopMakingSense) {
  // Far in, the span would fall below what tick labels can tell apart; far out,
  // and with input that is not a number, the view stays as it was.
  const ChartView tiny{AxisRange{1000, 1000 + 2e-6}, std::nullopt};
  const ChartView huge{AxisRange{-4e14, 4e14}, std::nullopt};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    ChartView view;
    ChartInput input;
  };
  const Case cases[] = {
      {"zoomed in to the limit", tiny, {.wheel = 10}},
      {"zoomed out to the limit", huge, {.wheel = -10}},
      {"a wheel that is not a number", tiny, {.wheel = nan}},
      {"a drag that is not a number", tiny, {.drag_x = nan}},
      {"an endless drag", tiny, {.drag_x = std::numeric_limits<float>::infinity()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(next_view(c.view, *c.view.x, SHOWN_Y, c.input), c.view);
  }
  // A pointer position that is not a number zooms around the middle.
  const ChartView got = next_view({}, SHOWN_X, SHOWN_Y, {.wheel = 1, .pointer_x = nan});
  expect_range(got.x, AxisRange{50 - 50 * CHART_ZOOM_STEP, 50 + 50 * CHART_ZOOM_STEP});
}

}  // namespace
}  // namespace kestrave
