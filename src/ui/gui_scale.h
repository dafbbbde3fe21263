#pragma once

struct ImGuiStyle;

namespace kestrave::ui {

// The whole GUI is laid out in points; a display with content scale s shows each
// point as s pixels.
int points_to_pixels(float points, float scale);

// Default Dear ImGui sizes (padding, spacing, rounding...) scaled for `scale`,
// keeping the colours of `current`; frames get an outline of a whole number of
// pixels.
ImGuiStyle scaled_style(const ImGuiStyle& current, float scale);

// Dear ImGui's default font size in points.
inline constexpr float DEFAULT_FONT_POINTS = 13.0f;

}  // namespace kestrave::ui
