#include "ui/hyperlink.h"

#include <imgui.h>

namespace kestrave::ui {
namespace {

// A blue that reads on the window's background: light on dark, deep on light.
ImU32 link_colour() {
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  const float luminance = 0.2126f * bg.x + 0.7152f * bg.y + 0.0722f * bg.z;
  return luminance < 0.5f ? IM_COL32(110, 170, 255, 255) : IM_COL32(20, 90, 200, 255);
}

}  // namespace

bool hyperlink(const char* text, const std::string& url, const UrlOpener& open) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text);
  // A button the size of the text takes the click, so the press never drags the
  // window underneath.
  const bool clicked = ImGui::InvisibleButton(text, size);
  const bool hovered = ImGui::IsItemHovered();
  const ImU32 colour = link_colour();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(pos, colour, text);
  if (hovered) {
    const float y = pos.y + size.y - 1.0f;
    dl->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), colour, 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", url.c_str());
  }
  if (clicked && open) (void)open(url);
  return clicked;
}

}  // namespace kestrave::ui
