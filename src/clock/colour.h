#pragma once

#include <imgui.h>

#include <cstdint>

namespace kestrave {

// An 8-bit RGBA colour. Translucent colours are stored with premultiplied alpha
// (each of r, g, b already multiplied by a / 255), as the palettes give them.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// The colour scaled by `factor` in linear light: r, g and b through the sRGB
// transfer function and back, alpha directly. Darkening this way keeps the hue
// and looks even, unlike scaling the sRGB bytes.
Rgba8 multiply_linear(Rgba8 colour, float factor);

// ImGui's renderer blends with straight alpha (out = c·a + dst·(1 − a)), while a
// premultiplied colour means out = p + dst·(1 − a). For p ≤ a the straight colour
// p / a gives exactly that blend. A channel with p > a adds light, which straight
// alpha cannot express; it is clamped to 255 (the closest straight blend).
ImU32 to_imgui(Rgba8 premultiplied);

// The opaque colour that a premultiplied colour blended over `backdrop` (opaque)
// leaves on screen. Used where a translucent colour that adds light is drawn over
// a known fill, so the screen shows the intended blend.
Rgba8 composite_over(Rgba8 premultiplied, Rgba8 backdrop);

// True when straight alpha can express the colour's blend exactly.
constexpr bool straight_alpha_exact(Rgba8 c) {
  return c.r <= c.a && c.g <= c.a && c.b <= c.a;
}

}  // namespace kestrave
