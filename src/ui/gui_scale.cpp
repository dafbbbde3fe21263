#include "ui/gui_scale.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrave::ui {

int points_to_pixels(float points, float scale) {
  return std::max(1, static_cast<int>(std::lround(points * scale)));
}

ImGuiStyle scaled_style(const ImGuiStyle& current, float scale) {
  ImGuiStyle style;  // Dear ImGui's default sizes
  style.ScaleAllSizes(scale);
  // Frames (checkboxes, radio buttons, fields, buttons) carry an outline in the
  // style's border colour: without it an unticked box can vanish into its window.
  style.FrameBorderSize = std::max(1.0f, std::round(scale));
  std::copy(std::begin(current.Colors), std::end(current.Colors), std::begin(style.Colors));
  return style;
}

}  // namespace kestrave::ui
