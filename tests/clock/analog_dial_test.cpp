#include "clock/analog_dial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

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

  // How far a point of the dial read back from the draw list may be from where
  // it belongs, and how far a distance between two such points may be off. The
  // dial computes a point as centre + direction × length, the direction from
  // libm's cos and sin rounded to float: a few roundings, each under an ulp of
  // the largest coordinate. ImGui's quad corners (point ± normal × half width)
  // and the reader's midpoint of two corners add two more; the rsqrt estimate
  // scales the normal of both corners alike and cancels in their midpoint. Eight
  // ulps bound a coordinate as well as a distance (hypot of two such points).
  float point_tolerance() const {
    const float a = std::max(area_.max.x, area_.max.y);
    return 8.0f * (std::nextafter(a, 2 * a) - a);
  }
  // The clock angle of a point `dist` from the centre, in degrees: both ends off
  // by point_tolerance, plus atan2f and the conversion to degrees (a few ulps of
  // 360°) and the drawing's float angle (an ulp of 2π).
  float angle_tolerance(float dist) const {
    return 2.0f * point_tolerance() / dist * 180.0f / std::numbers::pi_v<float> + 1e-4f;
  }
  // Text is placed at whole pixels: a label's centre is within half a pixel of
  // its place on each axis.
  static constexpr float TEXT_PLACING = 0.7072f;  // √2 / 2, rounded up

  // The quads (stroked segments) of a colour, discs left out.
  std::vector<const Shape*> segment_shapes(Rgba8 colour) const {
    std::vector<const Shape*> out;
    Segment unused;
    for (const Shape* s : harness::shapes_with_colour(shapes_, col(colour))) {
      if (harness::as_segment(*s, &unused)) out.push_back(s);
    }
    return out;
  }

  // A filled disc's circle, through three of its vertices far apart (ImGui may
  // space the last vertex unlike the others, so their mean is not the centre).
  struct Circle {
    ImVec2 centre;
    float radius = 0;
  };
  static Circle circle_of(const Shape& disc) {
    const std::size_t n = disc.vertices.size();
    const ImVec2 a = disc.vertices[0].pos, b = disc.vertices[n / 3].pos,
                 c = disc.vertices[2 * n / 3].pos;
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double d = 2 * (bx * cy - by * cx);
    const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
    const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
    return {{static_cast<float>(a.x + ux), static_cast<float>(a.y + uy)},
            static_cast<float>(std::hypot(ux, uy))};
  }

  // The dial's radius as drawn: the rim, a stroked circle through points R
  // from the centre.
  float rim_radius() const {
    const std::vector<Segment> rim = segments(PALETTE.rim);
    return rim.empty() ? 0.0f : harness::distance(centre_, rim.front().from);
  }
  // The nearest and the farthest any vertex of `shapes` comes to the centre.
  std::pair<float, float> span_from_centre(const std::vector<const Shape*>& shapes) const {
    float near = std::numeric_limits<float>::max(), far = 0;
    for (const Shape* s : shapes) {
      for (const harness::DrawnVertex& v : s->vertices) {
        near = std::min(near, harness::distance(centre_, v.pos));
        far = std::max(far, harness::distance(centre_, v.pos));
      }
    }
    return {near, far};
  }
  // The ticks, inner end first, sorted clockwise from the one at 12.
  struct Tick {
    Segment s;
    bool major;
  };
  std::vector<Tick> ticks() const {
    std::vector<Tick> out;
    for (bool major : {true, false}) {
      for (Segment s : segments(major ? PALETTE.major_tick : PALETTE.minor_tick)) {
        if (harness::distance(centre_, s.from) > harness::distance(centre_, s.to))
          std::swap(s.from, s.to);
        out.push_back({s, major});
      }
    }
    // Half a step back, so that the tick at 12 sorts first even when it reads 359.99°.
    const auto key = [&](const Tick& t) {
      return std::fmod(harness::clock_angle(centre_, t.s.to) + 3.0f, 360.0f);
    };
    std::sort(out.begin(), out.end(),
              [&](const Tick& a, const Tick& b) { return key(a) < key(b); });
    return out;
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
    EXPECT_LT(minute_reach, rim_radius());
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
  };
  const Case cases[] = {
      {at(7, 8, 0), false},          {at(7, 8, 0), true},  // a whole minute: nothing
      {at(7, 8, 0, ms(1)), false},   {at(7, 8, 0, ms(1)), true}, {at(7, 8, 20), false},
      {at(7, 8, 20, ms(1)), false},  {at(7, 8, 30), true},       {at(7, 8, 59, ms(999)), false},
      {at(7, 8, 59, ms(999)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instant.format_hms() + (c.reduced ? " reduced" : " full") + " " +
                 std::to_string(c.instant.nanosecond()));
    draw(c.instant, c.reduced);
    const std::vector<Segment> arc = segments(PALETTE.sweep);
    const std::vector<const Shape*> dot = discs(PALETTE.sweep);
    const float se = static_cast<float>(c.instant.seconds_of_day() % 60) +
                     static_cast<float>(c.instant.nanosecond() / 1'000'000) / 1000.0f;
    if (se == 0) {
      EXPECT_TRUE(arc.empty());
      EXPECT_TRUE(dot.empty());
      continue;
    }
    ASSERT_FALSE(arc.empty());
    ASSERT_EQ(dot.size(), 1u);
    const float tol = point_tolerance();
    // One unbroken line from straight above the centre, clockwise along a circle
    // that runs through the ring of ticks.
    const float radius = harness::distance(centre_, arc.front().from);
    EXPECT_NEAR(arc.front().from.x, centre_.x, tol);
    EXPECT_LT(arc.front().from.y, centre_.y);
    const std::vector<Tick> marks = ticks();
    EXPECT_GT(radius, harness::distance(centre_, marks.front().s.from));
    EXPECT_LT(radius, harness::distance(centre_, marks.front().s.to));
    const float step = angle_gap(harness::clock_angle(centre_, arc.front().to), 0.0f);
    for (std::size_t i = 0; i < arc.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0) {
        EXPECT_NEAR(arc[i].from.x, arc[i - 1].to.x, tol);
        EXPECT_NEAR(arc[i].from.y, arc[i - 1].to.y, tol);
      }
      EXPECT_NEAR(harness::distance(centre_, arc[i].to), radius, tol);
      // Even steps, clockwise.
      const float from = harness::clock_angle(centre_, arc[i].from);
      const float to = harness::clock_angle(centre_, arc[i].to);
      EXPECT_NEAR(std::fmod(to - from + 360.0f, 360.0f), step, 2 * angle_tolerance(radius));
    }
    // It ends where the second hand points.
    const ImVec2 end = arc.back().to;
    EXPECT_LT(angle_gap(harness::clock_angle(centre_, end), se * 6.0f), angle_tolerance(radius));
    // Round, yet no more segments than that takes: a whole turn would be 180
    // segments, 90 with reduced detail.
    const float most = c.reduced ? 4.0f : 2.0f;
    const float sweep = se * 6.0f;
    EXPECT_LE(step, most + angle_tolerance(radius));
    if (arc.size() > 1) {
      EXPECT_GT(sweep / static_cast<float>(arc.size() - 1), most);
    }
    // As wide as the palette says, a fraction of the dial's radius, and rounded
    // off at its end by a dot as wide as the line.
    const float width = PALETTE.sweep_width * rim_radius();
    EXPECT_NEAR(arc.front().width, width, width_tolerance(width));
    const Circle d = circle_of(*dot[0]);
    EXPECT_NEAR(harness::distance(d.centre, end), 0.0f, 2 * tol);
    EXPECT_NEAR(2 * d.radius, width, width_tolerance(width) + 4 * tol);
  }
}

TEST_F(AnalogDialTest, TipDotRidesTheSweepCircleAndPulsesInTheFirstTenthOfASecond) {
  struct Case {
    LocalDateTime instant;
    float pulse;  // times its size for the rest of the second
  };
  const Case cases[] = {
      {at(4, 0, 0), 3.0f},           {at(4, 0, 5, ms(50)), 3.0f}, {at(4, 0, 10, ms(100)), 3.0f},
      {at(4, 0, 10, ms(101)), 1.0f}, {at(4, 0, 7), 1.35f},        {at(4, 0, 59, ms(99)), 1.35f},
      {at(4, 0, 59, ms(999)), 1.0f},
  };
  const float tol = point_tolerance();
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "full");
    // At rest, half-way through a second: the dot sits at the end of the sweep arc.
    draw(at(4, 0, 3, ms(500)), reduced);
    std::vector<const Shape*> dot = discs(PALETTE.second_hand);
    const std::vector<Segment> arc = segments(PALETTE.sweep);
    ASSERT_EQ(dot.size(), 1u);
    ASSERT_FALSE(arc.empty());
    const float sweep_radius = harness::distance(centre_, arc.front().from);
    EXPECT_NEAR(harness::distance(circle_of(*dot[0]).centre, arc.back().to), 0.0f, 2 * tol);
    const float rest = circle_of(*dot[0]).radius;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.instant.format_hms() + " +" + std::to_string(c.instant.nanosecond()));
      draw(c.instant, reduced);
      dot = discs(PALETTE.second_hand);
      ASSERT_EQ(dot.size(), 1u);
      const Circle d = circle_of(*dot[0]);
      // Both radii are off by up to 2 tol.
      EXPECT_NEAR(d.radius / rest, c.pulse, 2 * tol / rest * (1 + c.pulse));
      EXPECT_NEAR(harness::distance(centre_, d.centre), sweep_radius, 3 * tol);
    }
  }
}

TEST_F(AnalogDialTest, SixtyTicksInEvenStepsOnARingInsideTheRim) {
  draw(at(5, 5, 5));
  const float tol = point_tolerance();
  const std::vector<Tick> marks = ticks();
  ASSERT_EQ(marks.size(), 60u);
  const float outer = harness::distance(centre_, marks.front().s.to);
  const auto inner_of = [&](bool major) {
    for (const Tick& t : marks) {
      if (t.major == major) return harness::distance(centre_, t.s.from);
    }
    return 0.0f;
  };
  const float major_inner = inner_of(true), minor_inner = inner_of(false);
  const auto width_of = [&](bool major) {
    for (const Tick& t : marks) {
      if (t.major == major) return t.s.width;
    }
    return 0.0f;
  };
  for (std::size_t k = 0; k < marks.size(); ++k) {
    SCOPED_TRACE(k);
    const Tick& t = marks[k];
    // Every six degrees, pointing at the centre; every fifth tick (the hours) is
    // a long one.
    const float angle = 6.0f * static_cast<float>(k);
    EXPECT_LT(angle_gap(harness::clock_angle(centre_, t.s.to), angle), angle_tolerance(outer));
    EXPECT_LT(angle_gap(harness::clock_angle(centre_, t.s.from), angle),
              angle_tolerance(harness::distance(centre_, t.s.from)));
    EXPECT_EQ(t.major, k % 5 == 0);
    // All end on one ring; the long ones all start on another, the short ones on
    // a third; the width is that of their kind.
    EXPECT_NEAR(harness::distance(centre_, t.s.to), outer, 2 * tol);
    EXPECT_NEAR(harness::distance(centre_, t.s.from), t.major ? major_inner : minor_inner, 2 * tol);
    EXPECT_NEAR(t.s.width, width_of(t.major), 2 * width_tolerance(t.s.width));
  }
  // The hour ticks are longer and thicker.
  EXPECT_LT(major_inner, minor_inner);
  EXPECT_GT(width_of(true), width_of(false) + 2 * width_tolerance(width_of(true)));
  // The one at 12 stands straight up.
  const Segment twelve = marks.front().s;
  EXPECT_NEAR(twelve.from.x, centre_.x, tol);
  EXPECT_NEAR(twelve.to.x, centre_.x, tol);
  EXPECT_LT(twelve.to.y, twelve.from.y);
  EXPECT_LT(twelve.from.y, centre_.y);

  // The rim: a circle around the centre, within the dial's square; the ticks,
  // corners and all, stay inside its stroke and well outside the hands' faint hubs.
  const std::vector<Segment> rim = segments(PALETTE.rim);
  ASSERT_FALSE(rim.empty());
  const float radius = rim_radius();
  for (const Segment& s : rim) EXPECT_NEAR(harness::distance(centre_, s.to), radius, 2 * tol);
  const auto [rim_inside, rim_outside] = span_from_centre(segment_shapes(PALETTE.rim));
  EXPECT_LE(rim_outside, 0.5f * square_.width());
  std::vector<const Shape*> tick_shapes = segment_shapes(PALETTE.major_tick);
  for (const Shape* s : segment_shapes(PALETTE.minor_tick)) tick_shapes.push_back(s);
  const auto [ticks_inside, ticks_outside] = span_from_centre(tick_shapes);
  EXPECT_LT(ticks_outside, rim_inside);
  const std::vector<const Shape*> hubs =
      harness::shapes_with_colour(shapes_, col(hub_colour(PALETTE)));
  ASSERT_EQ(hubs.size(), 2u);
  const auto [hub_inside, hub_outside] = span_from_centre(hubs);
  EXPECT_LT(hub_outside, ticks_inside);

  // The centre cap, a disc in the rim's colour, hides where the hands meet: the
  // hubs' back corners, behind the centre.
  const std::vector<const Shape*> cap = discs(PALETTE.rim);
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_NEAR(harness::distance(circle_of(*cap[0]).centre, centre_), 0.0f, 2 * tol);
  const float cap_radius = circle_of(*cap[0]).radius;
  for (const Shape* hub : hubs) {
    std::vector<float> d;
    for (const harness::DrawnVertex& v : hub->vertices)
      d.push_back(harness::distance(centre_, v.pos));
    std::sort(d.begin(), d.end());
    EXPECT_LT(d[1], cap_radius);
  }
  EXPECT_LT(cap_radius, hub_outside);

  // The face fills the whole area, drawn first.
  const auto face = harness::shapes_with_colour(shapes_, col(PALETTE.face));
  ASSERT_EQ(face.size(), 1u);
  EXPECT_EQ(face[0], &shapes_.front());
  EXPECT_FLOAT_EQ(face[0]->min().y, area_.min.y);
  EXPECT_FLOAT_EQ(face[0]->max().x, area_.max.x);
}

// The numerals as a person reads them: the labels in the test's own words.
constexpr std::array<std::string_view, 12> TWELVE_HOURS = {"12", "1", "2", "3", "4",  "5",
                                                           "6",  "7", "8", "9", "10", "11"};
constexpr std::array<std::string_view, 12> TWENTY_FOUR_HOURS = {"00", "13", "14", "15", "16", "17",
                                                                "18", "19", "20", "21", "22", "23"};

TEST_F(AnalogDialTest, NumeralsRunClockwiseFromTwelveInsideTheTicksAndOutsideTheRim) {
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
    const std::vector<Tick> marks = ticks();
    ASSERT_FALSE(marks.empty());
    const float ticks_inside = harness::distance(centre_, marks.front().s.from);
    const float rim_outside = span_from_centre(segment_shapes(PALETTE.rim)).second;
    // The ring of the current half of the day stands out.
    const ImU32 current = col(PALETTE.numerals_current);
    const ImU32 other = col(PALETTE.numerals_other);
    std::optional<float> inner_ring, outer_ring;
    for (std::size_t i = 0; i < 12; ++i) {
      SCOPED_TRACE(TWELVE_HOURS[i]);
      const auto inner = runs_with_text(TWELVE_HOURS[i]);
      const auto outer = runs_with_text(TWENTY_FOUR_HOURS[i]);
      ASSERT_EQ(inner.size(), 1u);
      ASSERT_EQ(outer.size(), 1u);
      EXPECT_EQ(inner[0]->colour, c.afternoon ? other : current);
      EXPECT_EQ(outer[0]->colour, c.afternoon ? current : other);
      // Label i at i / 12 of a turn from 12 o'clock, each ring on a circle.
      const float angle = 30.0f * static_cast<float>(i);
      for (const TextRun* run : {inner[0], outer[0]}) {
        const float d = harness::distance(centre_, run->centre());
        const float placing = TEXT_PLACING / d * 180.0f / std::numbers::pi_v<float>;
        EXPECT_LT(angle_gap(harness::clock_angle(centre_, run->centre()), angle),
                  placing + angle_tolerance(d));
        std::optional<float>& ring = run == inner[0] ? inner_ring : outer_ring;
        if (!ring) ring = d;
        EXPECT_NEAR(d, *ring, 2 * TEXT_PLACING + 2 * point_tolerance());
      }
      // The 12-hour labels stay clear of the ticks; the 24-hour ones stand
      // outside the rim.
      for (const ImVec2 corner :
           {inner[0]->min, inner[0]->max, ImVec2(inner[0]->min.x, inner[0]->max.y),
            ImVec2(inner[0]->max.x, inner[0]->min.y)}) {
        EXPECT_LT(harness::distance(centre_, corner), ticks_inside);
      }
      EXPECT_GT(harness::distance(centre_, outer[0]->centre()), rim_outside);
    }
  }
}

TEST_F(AnalogDialTest, OuterRingReachesPastTheSquareIntoTheArea) {
  // 1200 × 700: the 24-hour ring stands outside the dial's square.
  draw(at(8, 0, 0), true);
  const auto fifteen = runs_with_text("15");
  ASSERT_EQ(fifteen.size(), 1u);
  EXPECT_GT(fifteen[0]->centre().x, square_.max.x);
  EXPECT_LT(fifteen[0]->max.x, area_.max.x);
  // Outer labels are clipped to the area, inner ones to the square.
  const auto three = runs_with_text("3");
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(fifteen[0]->clip_rect.z, area_.max.x);
  EXPECT_EQ(three[0]->clip_rect.z, square_.max.x);
  EXPECT_EQ(three[0]->clip_rect.y, square_.min.y);
}

TEST_F(AnalogDialTest, BoldNumeralsAreFiveDisplacedCopiesThatGrowWithTheDial) {
  struct Case {
    Rect area;
    bool tiny;
  };
  const Case cases[] = {
      {{{0, 100}, {1200, 800}}, false},
      {{{0, 0}, {1200, 800}}, false},
      {{{0, 0}, {1200, 800 * 2}}, false},
      {{{100, 100}, {150, 150}}, true},
  };
  // Sizes are read from glyph heights (at least 5 pixels) whose ends are a few
  // ulps of the coordinates off.
  struct Seen {
    float radius, size, g;
  };
  std::optional<Seen> large;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area.height());
    use_area(c.area);
    draw(at(20, 0, 0), false);
    // A tiny dial leaves its outer ring out.
    EXPECT_EQ(runs_.size(), c.tiny ? 60u : 120u);
    EXPECT_EQ(runs_with_text("15").size(), c.tiny ? 0u : 5u);
    const auto twelve = runs_with_text("12");
    ASSERT_EQ(twelve.size(), 5u);
    const float tol = point_tolerance();
    // One in place, then the same small step right, left, down and up.
    const float g = twelve[1]->min.x - twelve[0]->min.x;
    EXPECT_GE(g, 0.4f - tol);
    EXPECT_LE(g, 1.2f + tol);
    const ImVec2 steps[5] = {{0, 0}, {g, 0}, {-g, 0}, {0, g}, {0, -g}};
    const float size = twelve[0]->size;
    const float size_tol = size * 2 * tol / 5;
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(twelve[i]->size, size, size_tol);
      EXPECT_NEAR(twelve[i]->min.x - twelve[0]->min.x, steps[i].x, 2 * tol) << i;
      EXPECT_NEAR(twelve[i]->min.y - twelve[0]->min.y, steps[i].y, 2 * tol) << i;
      EXPECT_EQ(twelve[i]->colour, col(PALETTE.numerals_other));
    }
    const float radius = rim_radius();
    if (c.tiny) {
      // A tiny dial's numerals stay clear of each other and of the ticks, their
      // bold step visible.
      EXPECT_NEAR(size, 0.2f * radius, size_tol + 0.2f * 2 * tol);
      EXPECT_NEAR(g, 0.4f, 2 * tol);
      EXPECT_GT(size / radius, large->size / large->radius);
      continue;
    }
    // A larger dial: larger numerals and bolder, in proportion.
    if (!large) large = Seen{radius, size, g};
    EXPECT_NEAR(size / radius, large->size / large->radius,
                (size_tol / size + 2 * size_tol / large->size) * size / radius);
    EXPECT_NEAR(g / radius, large->g / large->radius,
                (2 * tol / g + 2 * tol / large->g) * g / radius);
  }
}

TEST(NumeralSizeTest, NumeralsScaleWithTheDialOrTheOuterRingIsLeftOut) {
  struct Case {
    float radius, scale, size;
    bool outer_ring;
  };
  const Case cases[] = {
      {285.6f, 1, 34.272f, true},  // 0.12 × R
      {83.4f, 1, 10.008f, true},   // just at least 10 points
      {83.4f, 2, 16.68f, false},   // 10 points are 20 pixels at scale 2: 0.2 × R
      {114, 2, 20, false},         // 0.12 × R is 13.68 pixels: 10 points
      {20.4f, 1, 4.08f, false},    // tiny: 0.2 × R
      {200, 2, 24, true},
  };
  for (const Case& c : cases) {
    const NumeralSize got = numeral_size(c.radius, c.scale);
    EXPECT_NEAR(got.size, c.size, 1e-3) << c.radius << " @" << c.scale;
    EXPECT_EQ(got.outer_ring, c.outer_ring) << c.radius << " @" << c.scale;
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
