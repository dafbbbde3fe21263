#include "clock/colour.h"

#include <gtest/gtest.h>

#include <ostream>

#include "clock/palettes.h"

namespace kestrave {

std::ostream& operator<<(std::ostream& os, const Rgba8& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

namespace {

TEST(DerivedDialColours, HubAndTailOfBothPalettes) {
  EXPECT_EQ(hub_colour(LIGHT_DIAL_PALETTE), (Rgba8{0, 0, 0, 31}));
  EXPECT_EQ(hub_colour(DARK_DIAL_PALETTE), (Rgba8{87, 90, 92, 31}));
  EXPECT_EQ(tail_colour(LIGHT_DIAL_PALETTE), (Rgba8{0, 0, 0, 179}));
  EXPECT_EQ(tail_colour(DARK_DIAL_PALETTE), (Rgba8{196, 202, 208, 179}));
}

TEST(MultiplyLinear, TransferFunctionBranchesAndClamps) {
  struct Case {
    Rgba8 in;
    float factor;
    Rgba8 out;
  };
  const Case cases[] = {
      // Factor 1 returns every byte unchanged, through both branches of the decoding.
      {{0, 10, 11, 255}, 1.0f, {0, 10, 11, 255}},
      {{128, 200, 255, 128}, 1.0f, {128, 200, 255, 128}},
      // Half the light of mid-grey is far darker than half its byte value would say.
      {{128, 128, 128, 255}, 0.5f, {92, 92, 92, 128}},
      // The linear branch of the encoding: 10 / 3294.6 × 0.5 × 3294.6 + 0.5 = 5.5.
      {{10, 10, 10, 200}, 0.5f, {5, 5, 5, 100}},
      // Zero and overflow clamp.
      {{255, 40, 0, 255}, 0.0f, {0, 0, 0, 0}},
      {{255, 200, 0, 200}, 2.0f, {255, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(multiply_linear(c.in, c.factor), c.out) << c.in << " x " << c.factor;
  }
}

TEST(StraightAlpha, ExactWherePremultipliedFitsClampedWhereItAddsLight) {
  EXPECT_EQ(to_imgui({0, 0, 0, 90}), IM_COL32(0, 0, 0, 90));
  EXPECT_EQ(to_imgui({45, 90, 0, 90}), IM_COL32(128, 255, 0, 90));
  EXPECT_EQ(to_imgui({12, 34, 56, 255}), IM_COL32(12, 34, 56, 255));
  EXPECT_EQ(to_imgui({9, 9, 9, 0}), IM_COL32(0, 0, 0, 0));
  EXPECT_TRUE(straight_alpha_exact({0, 0, 0, 90}));
  EXPECT_FALSE(straight_alpha_exact(DARK_DIAL_PALETTE.sweep));
  EXPECT_EQ(to_imgui(DARK_DIAL_PALETTE.sweep), IM_COL32(255, 255, 255, 90));
}

TEST(CompositeOver, PremultipliedBlendOverAnOpaqueBackdrop) {
  // p + dst × (1 − a): the dark sweep over the dark face.
  EXPECT_EQ(composite_over(DARK_DIAL_PALETTE.sweep, DARK_DIAL_PALETTE.face),
            (Rgba8{153, 160, 168, 255}));
  // Translucent black over white leaves white × (1 − a).
  EXPECT_EQ(composite_over({0, 0, 0, 90}, {255, 255, 255, 255}), (Rgba8{165, 165, 165, 255}));
  // An opaque colour covers the backdrop.
  EXPECT_EQ(composite_over({1, 2, 3, 255}, {200, 200, 200, 255}), (Rgba8{1, 2, 3, 255}));
}

}  // namespace
}  // namespace kestrave
