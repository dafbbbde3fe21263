#include "main/menu_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "text/program_texts.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

constexpr const char* MENU_PANEL_ID = "##menu";
constexpr const char* SHOW_MENU_AREA_ID = "##show-menu";

// A vertical line in a row with 6 points of room around it, plus `clearance`
// pixels on each side.
void row_separator(float scale, float clearance = 0.0f) {
  ui::vertical_separator(3.0f * scale + clearance);
}

float button_width(const char* label) {
  return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

bool page_label(const char* label, bool selected) {
  const ImVec2 size(ImGui::CalcTextSize(label, nullptr, true).x, 0.0f);
  return ImGui::Selectable(label, selected, ImGuiSelectableFlags_None, size);
}

// "☰" as three bars on whole pixels: the font's glyph at text size puts its thin
// bars between pixel rows, where they blur.
void draw_menu_symbol(ImVec2 min, ImVec2 max, float scale) {
  const float bar = std::max(1.0f, std::round(scale));
  const float gap = std::round(3.0f * scale);
  const float width = std::round(9.0f * scale);
  const float height = 3.0f * bar + 2.0f * gap;
  const float x = std::round((min.x + max.x - width) * 0.5f);
  const float y = std::round((min.y + max.y - height) * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    const float top = y + static_cast<float>(i) * (bar + gap);
    dl->AddRectFilled(ImVec2(x, top), ImVec2(x + width, top + bar), SHOW_MENU_GLYPH_COLOUR);
  }
}

}  // namespace

void draw_menu_bar(ui::PanelLayout& layout, float scale, MenuState state) {
  layout.begin_top_panel(MENU_PANEL_ID);
  ImGui::Dummy(ImVec2(0.0f, 4.0f * scale));

  // Selectables are one text line high, buttons a frame high: centre the row.
  ImGui::AlignTextToFramePadding();
  if (page_label("Milli Clock", !state.show_compare)) state.show_compare = false;
  // A selected label's highlight reaches half the item spacing past its text:
  // the line keeps its room from the highlight, not from the text.
  row_separator(scale, std::floor(ImGui::GetStyle().ItemSpacing.x * 0.5f));
  if (page_label("Veltrane", state.show_compare)) state.show_compare = true;

  // The right-hand group reads "License | Options | ☰ Hide", its last item at the
  // row's right edge.
  const float separator_room = 6.0f * scale;  // the line itself takes no room
  const float group = button_width("License") + button_width("Options") +
                      button_width(texts::HIDE_MENU) + 2.0f * separator_room;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - group));
  if (ImGui::Button("License")) state.show_about = true;
  row_separator(scale);
  if (ImGui::Button("Options")) {
    state.options_open = true;
    state.options_first_frame = true;
  }
  row_separator(scale);
  if (ui::button_with_hover_text(texts::HIDE_MENU, "Hide menu")) state.menu_visible = false;

  // The panel's own line along its lower edge closes the bar: a second rule
  // just above it would only draw a band.
  layout.end_top_panel();
}

float draw_show_menu_button(bool& menu_visible, float scale) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float margin = 12.0f * scale;
  const float padding = 4.0f * scale;
  // A square button: the glyph sits in the middle of the frame.
  const float side = ImGui::GetFrameHeight();
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x - margin, viewport->Pos.y + margin),
      ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, SHOW_MENU_FRAME_FILL);
  // The button itself only tints the black frame.
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 255, 255, 40));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 255, 255, 70));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f * scale);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // The style's minimum window size would pad the frame on the right and below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(SHOW_MENU_AREA_ID, nullptr, FLAGS)) {
    // Above the pages, their panels and any floating window.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (ImGui::Button("##show_menu", ImVec2(side, side))) menu_visible = true;
    ui::hover_text("Show menu");
    draw_menu_symbol(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), scale);
  }
  ImGui::End();
  ImGui::PopStyleVar(5);
  ImGui::PopStyleColor(4);
  return viewport->Pos.y + margin + side + 2.0f * padding;
}

}  // namespace kestrave
