#include "clock/analog_dial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "clock/palettes.h"
#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "support/utc_instant.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::Segment;
using harness::Shape;
using harness::TextRun;

// A palette whose colours tell every part of the dial apart.
constexpr DialPalette PALETTE = {
    {255, 255, 255, 255},  // face
    {0, 10, 0, 255},       // rim
    {0, 20, 0, 255},       // major ticks
    {0, 30, 0, 255},       // minor ticks
    {0, 40, 0, 255},       // hour hand
    {0, 50, 0, 255},       // minute hand
    {0, 60, 0, 255},       // second hand
    {0, 70, 0, 255},       // current numerals
    {0, 80, 0, 255},       // other numerals
    {0, 0, 90, 90},        // sweep, premultiplied: straight (0, 0, 255, 90)
    0.018f,
};

ImU32 col(Rgba8 c) {
  return to_imgui(c);
}

// Smallest difference between two clock angles in degrees.
float angle_gap(float a, float b) {
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

class AnalogDialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without anti-aliasing every stroked segment is one quad that can be measured.
    auto h = ImGuiHarness::create({{1200, 800}, 1.0f, false});
    ASSERT_TRUE(h) << h.error().chain();
    harness_ = std::move(h).value();
    use_area({{0, 100}, {1200, 800}});
  }

  // The clock panel's layout: a square of side 0.85 × min(W, H) centred in the area.
  void use_area(Rect area) {
    area_ = area;
    const float side = 0.85f * std::min(area.width(), area.height());
    const ImVec2 c = area.centre();
    square_ = {{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
    centre_ = c;
    r_ = 0.48f * side;
  }

  void draw(const LocalDateTime& instant, bool reduced = false,
            const DialPalette& palette = PALETTE) {
    const ImDrawData& data = harness_->canvas_frame([&](ImDrawList& list) {
      draw_analog_dial({list, harness_->fonts()}, square_, area_, instant, palette, reduced);
    });
    shapes_ = harness::read_shapes(data);
    runs_ = harness::read_text(data, harness_->atlas());
    vertices_ = data.TotalVtxCount;
    indices_ = data.TotalIdxCount;
  }

  std::vector<Segment> segments(Rgba8 colour) const {
    std::vector<Segment> out;
    for (const Shape* s : harness::shapes_with_colour(shapes_, col(colour))) {
      Segment seg;
      if (harness::as_segment(*s, &seg)) out.push_back(seg);
    }
    return out;
  }

  // Filled discs (not line quads) of a colour.
  std::vector<const Shape*> discs(Rgba8 colour) const {
    std::vector<const Shape*> out;
    for (const Shape* s : harness::shapes_with_colour(shapes_, col(colour))) {
      Segment seg;
      if (!harness::as_segment(*s, &seg)) out.push_back(s);
    }
    return out;
  }

  // Direction of a hand as drawn: from the centre to the middle of its segments.
  float hand_angle(Rgba8 colour) const {
    ImVec2 sum = {0, 0};
    const std::vector<Segment> segs = segments(colour);
    for (const Segment& s : segs) {
      sum.x += s.middle().x;
      sum.y += s.middle().y;
    }
    const float n = static_cast<float>(segs.size());
    return harness::clock_angle(centre_, {sum.x / n, sum.y / n});
  }

  float width_tolerance(float width) const {
    return harness::stroke_width_tolerance(width, std::max(area_.max.x, area_.max.y));
  }

  float reach(const std::vector<Segment>& segs) const {
    float r = 0;
    for (const Segment& s : segs) {
      r = std::max({r, harness::distance(centre_, s.from), harness::distance(centre_, s.to)});
    }
    return r;
  }

  std::vector<const TextRun*> runs_with_text(std::string_view text) const {
    std::vector<const TextRun*> out;
    for (const TextRun& r : runs_) {
      if (r.text == text) out.push_back(&r);
    }
    return out;
  }

  UtcZone zone_;
  std::unique_ptr<ImGuiHarness> harness_;
  Rect area_, square_;
  ImVec2 centre_;
  float r_ = 0;
  std::vector<Shape> shapes_;
  std::vector<TextRun> runs_;
  int vertices_ = 0, indices_ = 0;
};

TEST_F(AnalogDialTest, HandsPointAtTheTime) {
  struct Case {
    LocalDateTime instant;
    float hour, minute, second;
  };
  const Case cases[] = {
      {at(3, 0, 0), 90.0f, 0.0f, 0.0f},
      {at(15, 0, 0), 90.0f, 0.0f, 0.0f},
      {at(9, 30, 0), 285.0f, 180.0f, 0.0f},  // half-way between 9 (270) and 10 (300)
      {at(0, 0, 30), 0.25f, 3.0f, 180.0f},
      {at(6, 45, 15, ms(500)), 202.5f + 0.1291667f, 271.55f, 93.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instant.format_hms());
    draw(c.instant);
    EXPECT_LT(angle_gap(hand_angle(PALETTE.hour_hand), c.hour), 0.05f);
    EXPECT_LT(angle_gap(hand_angle(PALETTE.minute_hand), c.minute), 0.05f);
    EXPECT_LT(angle_gap(hand_angle(PALETTE.second_hand), c.second), 0.05f);
  }
}

TEST_F(AnalogDialTest, SecondHandStepsByWholeMilliseconds) {
  draw(at(1, 2, 3, 456'999'999));
  const float a = hand_angle(PALETTE.second_hand);
  draw(at(1, 2, 3, ms(456)));
  EXPECT_FLOAT_EQ(hand_angle(PALETTE.second_hand), a);
  EXPECT_LT(angle_gap(a, 3.456f * 6.0f), 0.01f);
}

TEST_F(AnalogDialTest, EachHandIsOneTaperedShapeWithAFaintHubAndTail) {
  // Corners are float arithmetic on coordinates below 2^11 (ulp 2^-13), a few
  // operations each: well within 1e-3 pixels. No rsqrt: the fill is not
  // anti-aliased here.
  constexpr float TOL = 1e-3f;
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "full");
    draw(at(3, 0, 0), reduced);  // hour hand to the right, the others up
    // The quads of a colour (the second hand's tip dot is a disc of its colour).
    const auto one = [&](Rgba8 colour) {
      std::vector<const Shape*> s = harness::shapes_with_colour(shapes_, col(colour));
      std::erase_if(s, [](const Shape* q) { return q->vertices.size() != 4; });
      EXPECT_EQ(s.size(), 1u) << "one shape, no seams";
      return s.empty() ? Shape{} : *s.front();
    };
    const Shape hour = one(PALETTE.hour_hand);
    const Shape minute = one(PALETTE.minute_hand);
    const Shape second = one(PALETTE.second_hand);
    const std::vector<const Shape*> hubs =
        harness::shapes_with_colour(shapes_, col(hub_colour(PALETTE)));
    ASSERT_EQ(hubs.size(), 2u) << "the hour and minute hands' hubs";
    for (const Shape* s : {&hour, &minute, &second, hubs[0], hubs[1]}) {
      ASSERT_EQ(s->vertices.size(), 4u);
      ASSERT_EQ(s->triangles, 2);
    }
    // The hour hand points right: x runs along it, y across it.
    const Shape& hub = hubs[0]->max().x > hubs[1]->max().x ? *hubs[0] : *hubs[1];
    const auto width_at = [&](const Shape& s, bool far) {
      std::vector<float> ys;
      const float x = far ? s.max().x : s.min().x;
      for (const auto& v : s.vertices) {
        if (std::fabs(v.pos.x - x) < TOL) ys.push_back(v.pos.y);
      }
      return ys.size() == 2 ? std::fabs(ys[0] - ys[1]) : -1.0f;
    };
    EXPECT_LT(hub.min().x, centre_.x) << "the hub starts behind the centre";
    // The hand narrows towards its tip in one straight taper: its edges continue
    // the hub's, whose colour it covers from just before the hub ends.
    EXPECT_LT(hour.min().x, hub.max().x);
    EXPECT_LT(width_at(hour, true), width_at(hour, false));
    EXPECT_LT(width_at(hour, false), width_at(hub, false));
    const float slope =
        (width_at(hour, true) - width_at(hub, false)) / (hour.max().x - hub.min().x);
    EXPECT_NEAR(width_at(hour, false), width_at(hub, false) + slope * (hour.min().x - hub.min().x),
                TOL);
    EXPECT_NEAR(width_at(hub, true), width_at(hub, false) + slope * (hub.max().x - hub.min().x),
                TOL);
    EXPECT_LT(hub.max().x - centre_.x, 0.2f * (hour.max().x - centre_.x)) << "a short hub";

    // The minute and second hands point up; the hour hand is the shortest, the
    // minute hand the longest, all inside the dial.
    const float hour_reach = hour.max().x - centre_.x;
    const float minute_reach = centre_.y - minute.min().y;
    const float second_reach = centre_.y - second.min().y;
    EXPECT_LT(hour_reach, second_reach);
    EXPECT_LT(second_reach, minute_reach);
    EXPECT_LT(minute_reach, r_);
    EXPECT_GT(second.max().y, centre_.y) << "the second hand starts behind the centre";
    const float second_base = second.max().x - second.min().x;
    EXPECT_LT(second_base, width_at(hub, false)) << "the second hand is the thinnest";

    // The tail runs from the centre the other way, shorter and thinner than the hand.
    const std::vector<Segment> tail = segments(tail_colour(PALETTE));
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_NEAR(tail[0].from.y, centre_.y, TOL);
    EXPECT_GT(tail[0].to.y, centre_.y);
    EXPECT_LT(tail[0].to.y - centre_.y, second_reach);
    EXPECT_LT(tail[0].width, second_base);
  }
}

TEST_F(AnalogDialTest, SweepArcFollowsTheSecondsFromTwelve) {
  struct Case {
    LocalDateTime instant;
    bool reduced;
    int segments;
  };
  const Case cases[] = {
      {at(7, 8, 0), false, 0},
      {at(7, 8, 0), true, 0},
      {at(7, 8, 0, ms(1)), false, 1},
      {at(7, 8, 0, ms(1)), true, 1},
      {at(7, 8, 59, ms(999)), false, 180},
      {at(7, 8, 59, ms(999)), true, 90},
      {at(7, 8, 30), false, 90},
      {at(7, 8, 30), true, 45},
      {at(7, 8, 20), false, 60},
      {at(7, 8, 20, ms(1)), false, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instant.format_hms() + (c.reduced ? " reduced" : " full") + " " +
                 std::to_string(c.instant.nanosecond()));
    draw(c.instant, c.reduced);
    const std::vector<Segment> arc = segments(PALETTE.sweep);
    const std::vector<const Shape*> dot = discs(PALETTE.sweep);
    EXPECT_EQ(static_cast<int>(arc.size()), c.segments);
    if (c.segments == 0) {
      EXPECT_TRUE(dot.empty());
      continue;
    }
    ASSERT_EQ(dot.size(), 1u);
    // From 12 o'clock, on a circle of 0.9 R, to the second hand's direction.
    EXPECT_NEAR(arc.front().from.x, centre_.x, 1e-3);
    EXPECT_NEAR(arc.front().from.y, centre_.y - 0.9f * r_, 1e-3);
    EXPECT_NEAR(arc.front().width, 0.018f * r_, width_tolerance(0.018f * r_));
    const ImVec2 end = arc.back().to;
    EXPECT_NEAR(harness::distance(centre_, end), 0.9f * r_, 1e-2);
    const float se = static_cast<float>(c.instant.seconds_of_day() % 60) +
                     static_cast<float>(c.instant.nanosecond() / 1'000'000) / 1000.0f;
    EXPECT_LT(angle_gap(harness::clock_angle(centre_, end), se * 6.0f), 0.01f);
    EXPECT_NEAR(harness::distance(dot[0]->centre(), end), 0.0f, 0.05f);
    EXPECT_NEAR(dot[0]->reach_from(end), 0.5f * 0.018f * r_, 0.05f);
  }
}

TEST_F(AnalogDialTest, TipDotPulsesInTheFirstTenthOfASecond) {
  struct Case {
    LocalDateTime instant;
    float pulse;
  };
  const Case cases[] = {
      {at(4, 0, 0), 3.0f},           {at(4, 0, 5, ms(50)), 3.0f},  {at(4, 0, 10, ms(100)), 3.0f},
      {at(4, 0, 10, ms(101)), 1.0f}, {at(4, 0, 7), 1.35f},         {at(4, 0, 59, ms(99)), 1.35f},
      {at(4, 0, 59, ms(999)), 1.0f}, {at(4, 0, 3, ms(500)), 1.0f},
  };
  for (bool reduced : {false, true}) {
    const float sw = (reduced ? 0.022f : 0.02f) * r_;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.instant.format_hms() + " +" + std::to_string(c.instant.nanosecond()));
      draw(c.instant, reduced);
      const std::vector<const Shape*> dot = discs(PALETTE.second_hand);
      ASSERT_EQ(dot.size(), 1u);
      const ImVec2 centre = dot[0]->centre();
      EXPECT_NEAR(dot[0]->reach_from(centre) / (0.8f * sw), c.pulse, 0.01f);
      EXPECT_NEAR(harness::distance(centre_, centre), 0.9f * r_, 0.05f);
    }
  }
}

TEST_F(AnalogDialTest, TicksCapRimAndFace) {
  draw(at(5, 5, 5));
  const std::vector<Segment> major = segments(PALETTE.major_tick);
  const std::vector<Segment> minor = segments(PALETTE.minor_tick);
  ASSERT_EQ(major.size(), 12u);
  ASSERT_EQ(minor.size(), 48u);
  for (std::size_t i = 0; i < major.size(); ++i) {
    EXPECT_NEAR(major[i].length(), 0.1f * r_, 1e-2);
    EXPECT_NEAR(major[i].width, 0.02f * r_, width_tolerance(0.02f * r_));
    EXPECT_NEAR(harness::distance(centre_, major[i].from), 0.88f * r_, 1e-2);
    EXPECT_LT(angle_gap(harness::clock_angle(centre_, major[i].to), 30.0f * static_cast<float>(i)),
              0.01f);
  }
  for (const Segment& s : minor) {
    EXPECT_NEAR(s.length(), 0.04f * r_, 1e-2);
    EXPECT_NEAR(s.width, 0.01f * r_, width_tolerance(0.01f * r_));
    EXPECT_NEAR(harness::distance(centre_, s.to), 0.98f * r_, 1e-2);
  }
  // The rim: a stroked circle of radius R; the cap: a disc of 0.038 R, both in `rim`.
  const std::vector<Segment> rim = segments(PALETTE.rim);
  ASSERT_FALSE(rim.empty());
  for (const Segment& s : rim) {
    EXPECT_NEAR(harness::distance(centre_, s.middle()), r_, 0.5f);
    EXPECT_NEAR(s.width, 0.015f * r_, width_tolerance(0.015f * r_));
  }
  const std::vector<const Shape*> cap = discs(PALETTE.rim);
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_NEAR(cap[0]->reach_from(centre_), 0.038f * r_, 0.01f);
  // The face fills the whole area, drawn first.
  const auto face = harness::shapes_with_colour(shapes_, col(PALETTE.face));
  ASSERT_EQ(face.size(), 1u);
  EXPECT_EQ(face[0], &shapes_.front());
  EXPECT_FLOAT_EQ(face[0]->min().y, area_.min.y);
  EXPECT_FLOAT_EQ(face[0]->max().x, area_.max.x);
}

TEST_F(AnalogDialTest, TheRingOfTheCurrentHalfOfTheDayIsEmphasised) {
  struct Case {
    LocalDateTime instant;
    bool afternoon;
  };
  const Case cases[] = {{at(11, 59, 59, ms(999)), false},
                        {at(12, 0, 0), true},
                        {at(0, 0, 0), false},
                        {at(23, 59, 59, ms(999)), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instant.format_hms());
    draw(c.instant, true);
    ASSERT_EQ(runs_.size(), 24u);
    const ImU32 current = col(PALETTE.numerals_current);
    const ImU32 other = col(PALETTE.numerals_other);
    for (std::size_t i = 0; i < 12; ++i) {
      const auto inner = runs_with_text(INNER_NUMERALS[i]);
      const auto outer = runs_with_text(OUTER_NUMERALS[i]);
      ASSERT_EQ(inner.size(), 1u) << INNER_NUMERALS[i];
      ASSERT_EQ(outer.size(), 1u) << OUTER_NUMERALS[i];
      EXPECT_EQ(inner[0]->colour, c.afternoon ? other : current);
      EXPECT_EQ(outer[0]->colour, c.afternoon ? current : other);
      // Label i at i / 12 of a turn from 12 o'clock.
      const float angle = 30.0f * static_cast<float>(i);
      EXPECT_LT(angle_gap(harness::clock_angle(centre_, inner[0]->centre()), angle), 0.2f);
      EXPECT_LT(angle_gap(harness::clock_angle(centre_, outer[0]->centre()), angle), 0.2f);
      EXPECT_NEAR(harness::distance(centre_, inner[0]->centre()), 0.75f * r_, 0.75f);
      EXPECT_NEAR(harness::distance(centre_, outer[0]->centre()), 1.08f * r_, 0.75f);
    }
  }
}

TEST_F(AnalogDialTest, OuterRingReachesPastTheSquareIntoTheArea) {
  // 1200 × 700: square 595, R = 285.6, numerals 34.272 points, outer ring at 308.448.
  draw(at(8, 0, 0), true);
  EXPECT_FLOAT_EQ(r_, 285.6f);
  const auto fifteen = runs_with_text("15");
  ASSERT_EQ(fifteen.size(), 1u);
  EXPECT_NEAR(fifteen[0]->size, 34.272f, 1e-3);
  EXPECT_NEAR(fifteen[0]->centre().x - centre_.x, 308.448f, 0.75f);
  EXPECT_GT(fifteen[0]->max.x, square_.max.x);
  // Outer labels are clipped to the area, inner ones to the square.
  const auto three = runs_with_text("3");
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(fifteen[0]->clip_rect.z, area_.max.x);
  EXPECT_EQ(three[0]->clip_rect.z, square_.max.x);
  EXPECT_EQ(three[0]->clip_rect.y, square_.min.y);
}

TEST_F(AnalogDialTest, BoldNumeralsAreFiveDisplacedCopies) {
  struct Case {
    Rect area;
    float size;  // numeral font size, points
    float g;     // bold offset, points
  };
  const Case cases[] = {
      {{{0, 100}, {1200, 800}}, 34.272f, 0.5712f},
      {{{100, 100}, {150, 150}}, 10.0f, 0.4f},  // R = 20.4: both at their minimum
      {{{0, 0}, {1200, 800}}, 39.168f, 0.6528f},
      {{{0, 0}, {1200, 800 * 2}}, 58.752f, 0.9792f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area.height());
    use_area(c.area);
    draw(at(20, 0, 0), false);
    EXPECT_EQ(runs_.size(), 120u);
    const auto twelve = runs_with_text("12");
    ASSERT_EQ(twelve.size(), 5u);
    const ImVec2 base = twelve[0]->min;
    const ImVec2 offsets[5] = {{0, 0}, {c.g, 0}, {-c.g, 0}, {0, c.g}, {0, -c.g}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(twelve[i]->size, c.size, 1e-3);
      EXPECT_NEAR(twelve[i]->min.x - base.x, offsets[i].x, 1e-3) << i;
      EXPECT_NEAR(twelve[i]->min.y - base.y, offsets[i].y, 1e-3) << i;
      EXPECT_EQ(twelve[i]->colour, col(PALETTE.numerals_other));
    }
  }
}

TEST_F(AnalogDialTest, ReducedDetailDrawsLess) {
  const LocalDateTime t = at(10, 10, 59, ms(999));
  draw(t, false);
  const int full_vertices = vertices_, full_indices = indices_;
  const std::size_t full_texts = runs_.size();
  draw(t, true);
  EXPECT_LT(vertices_, full_vertices);
  EXPECT_LT(indices_, full_indices);
  EXPECT_EQ(full_texts, 120u);
  EXPECT_EQ(runs_.size(), 24u);
}

TEST_F(AnalogDialTest, DarkPaletteTranslucentColoursShowTheirBlendOverTheFace) {
  // The dark sweep and hub add light (their channels exceed their alpha): drawn as
  // the opaque colour their blend leaves over the face.
  draw(at(2, 2, 30), false, DARK_DIAL_PALETTE);
  EXPECT_EQ(segments({153, 160, 168, 255}).size(), 90u);
  EXPECT_EQ(segments({99, 105, 112, 255}).size(), 2u);  // the hubs of two hands
  // The light palette's translucent black stays translucent.
  draw(at(2, 2, 30), false, LIGHT_DIAL_PALETTE);
  EXPECT_EQ(segments({0, 0, 0, 90}).size(), 90u);
  EXPECT_EQ(segments(hub_colour(LIGHT_DIAL_PALETTE)).size(), 2u);
}

}  // namespace
}  // namespace kestrave
