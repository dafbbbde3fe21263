#include "clock/colour.h"

#include <algorithm>
#include <cmath>

namespace kestrave {
namespace {

float srgb_to_linear(std::uint8_t v) {
  if (v <= 10) return static_cast<float>(v) / 3294.6f;
  return std::pow((static_cast<float>(v) + 14.025f) / 269.025f, 2.4f);
}

std::uint8_t linear_to_srgb(float l) {
  float v;
  if (l <= 0.0f) {
    v = 0.0f;
  } else if (l <= 0.0031308f) {
    v = l * 3294.6f + 0.5f;
  } else if (l <= 1.0f) {
    v = 269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f + 0.5f;
  } else {
    v = 255.0f;
  }
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

std::uint8_t scale_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

Rgba8 multiply_linear(Rgba8 c, float factor) {
  return {linear_to_srgb(srgb_to_linear(c.r) * factor),
          linear_to_srgb(srgb_to_linear(c.g) * factor),
          linear_to_srgb(srgb_to_linear(c.b) * factor),
          scale_byte(static_cast<float>(c.a) / 255.0f * factor * 255.0f)};
}

ImU32 to_imgui(Rgba8 p) {
  if (p.a == 0) return IM_COL32(0, 0, 0, 0);
  if (p.a == 255) return IM_COL32(p.r, p.g, p.b, 255);
  const auto unmultiply = [&](std::uint8_t v) {
    return scale_byte(static_cast<float>(v) * 255.0f / static_cast<float>(p.a));
  };
  return IM_COL32(unmultiply(p.r), unmultiply(p.g), unmultiply(p.b), p.a);
}

Rgba8 composite_over(Rgba8 p, Rgba8 backdrop) {
  const float keep = 1.0f - static_cast<float>(p.a) / 255.0f;
  const auto blend = [&](std::uint8_t src, std::uint8_t dst) {
    return scale_byte(static_cast<float>(src) + static_cast<float>(dst) * keep);
  };
  return {blend(p.r, backdrop.r), blend(p.g, backdrop.g), blend(p.b, backdrop.b), 255};
}

}  // namespace kestrave
