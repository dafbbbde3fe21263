#include "ui/flow_row.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace kestrave::ui {

bool starts_next_line(float line_start, float line_end, float spacing, float width, float right) {
  if (line_end <= line_start) return false;
  return line_end + spacing + width > right;
}

FlowRow::FlowRow(float right_inset)
    : line_start_(ImGui::GetCursorScreenPos().x),
      right_(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - right_inset) {}

bool FlowRow::place(float width, float spacing, bool separated) {
  const ImGuiStyle& style = ImGui::GetStyle();
  if (spacing < 0.0f) spacing = style.ItemSpacing.x;
  if (first_) {
    first_ = false;
    ImGui::AlignTextToFramePadding();
    return false;
  }
  // A separator takes the style's spacing on its far side and one pixel.
  const float separator = separated ? style.ItemSpacing.x + 1.0f : 0.0f;
  const float line_end = ImGui::GetItemRectMax().x;
  if (starts_next_line(line_start_, line_end, spacing + separator, width, right_)) {
    // Labels on the new line sit on the frames' text line, as on the first.
    ImGui::AlignTextToFramePadding();
    return true;
  }
  if (separated) {
    ImGui::SameLine(0.0f, spacing);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0.0f, style.ItemSpacing.x);
  } else {
    ImGui::SameLine(0.0f, spacing);
  }
  return false;
}

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

float button_width(std::string_view text) {
  return text_width(text) + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace kestrave::ui
