#include "ui/widgets.h"

#include <imgui_internal.h>

namespace kestrave::ui {

void label(std::string_view text) {
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void coloured_label(std::string_view text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  label(text);
  ImGui::PopStyleColor();
}

void horizontal_space(float pixels) {
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(pixels, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
}

void vertical_separator(float spacing) {
  ImGui::SameLine(0.0f, spacing);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0.0f, spacing);
}

void hover_text(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

bool button_with_hover_text(const char* label, const char* hover) {
  const bool clicked = ImGui::Button(label);
  hover_text(hover);
  return clicked;
}

}  // namespace kestrave::ui
