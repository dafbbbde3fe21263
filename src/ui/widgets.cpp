#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <climits>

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
  if (!ImGui::IsItemHovered()) return;
  // Beside the item where the window has room, so that it never covers the item
  // it explains; else where ImGui puts it, by the pointer.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::CalcTextSize(text).x + style.WindowPadding.x * 2.0f;
  const ImVec2 at(ImGui::GetItemRectMax().x + style.ItemSpacing.x, ImGui::GetItemRectMin().y);
  const ImGuiViewport& viewport = *ImGui::GetMainViewport();
  if (at.x + width <= viewport.Pos.x + viewport.Size.x) ImGui::SetNextWindowPos(at);
  ImGui::SetTooltip("%s", text);
}

bool button_with_hover_text(const char* label, const char* hover) {
  const bool clicked = ImGui::Button(label);
  hover_text(hover);
  return clicked;
}

bool whole_number_field(const char* id, std::uint64_t& value, float width,
                        std::uint64_t (*clamp)(std::uint64_t)) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  ImGui::PushID(id);
  const ImGuiID editing_id = ImGui::GetID("editing");
  const ImGuiID draft_id = ImGui::GetID("draft");
  ImGui::PopID();
  // The draft is kept as an int: typed values beyond it are out of any field's
  // bounds anyway and end at the upper one.
  std::uint64_t draft = value;
  if (storage.GetBool(editing_id)) draft = static_cast<std::uint64_t>(storage.GetInt(draft_id));
  ImGui::SetNextItemWidth(width);
  ImGui::InputScalar(id, ImGuiDataType_U64, &draft, nullptr, nullptr, "%llu",
                     ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CharsDecimal);
  storage.SetBool(editing_id, ImGui::IsItemActive());
  storage.SetInt(draft_id, static_cast<int>(std::min<std::uint64_t>(draft, INT_MAX)));
  if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
  const std::uint64_t applied = clamp(draft);
  if (applied == value) return false;
  value = applied;
  return true;
}

}  // namespace kestrave::ui
