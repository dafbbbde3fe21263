#include "ui/panels.h"

#include <imgui_internal.h>

#include <algorithm>

#include "ui/opaque_fill.h"

namespace kestrave::ui {
namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

constexpr float MIN_TOP_PANEL_HEIGHT = 20.0f;

// A panel's background, painted beneath every window: an opaque one costs a
// clear rather than shaded pixels (see fill_opaque), and lying under the panel
// it stays under whatever the panel's window draws, scroll bars included.
void fill_panel(ImVec2 min, ImVec2 size, ImU32 colour) {
  // A window that sizes itself is hidden in its first frame.
  if (ImGui::GetCurrentWindow()->Hidden) return;
  ui::fill_opaque(*ImGui::GetBackgroundDrawList(), min, {min.x + size.x, min.y + size.y}, colour);
}

bool opaque(ImU32 colour) {
  return (colour & IM_COL32_A_MASK) == IM_COL32_A_MASK;
}

}  // namespace

PanelLayout::PanelLayout() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  min_ = vp->WorkPos;
  max_ = ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
}

void PanelLayout::begin_top_panel(const char* id) {
  const float width = std::max(0.0f, max_.x - min_.x);
  ImGui::SetNextWindowPos(min_);
  // Fixed width, height from the contents: the auto-resize fits the height only.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, MIN_TOP_PANEL_HEIGHT),
                                      ImVec2(width, max_.y - min_.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
  ImGui::Begin(id, nullptr,
               PANEL_FLAGS | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar |
                   (opaque(fill) ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None));
  // Its height is known once it has begun.
  if (opaque(fill)) fill_panel(ImGui::GetWindowPos(), ImGui::GetWindowSize(), fill);
}

void PanelLayout::end_top_panel() {
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const float bottom = pos.y + size.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRectFullScreen();
  dl->AddLine(ImVec2(pos.x, bottom - 0.5f), ImVec2(pos.x + size.x, bottom - 0.5f),
              ImGui::GetColorU32(ImGuiCol_Separator));
  dl->PopClipRect();
  ImGui::End();
  ImGui::PopStyleVar(2);
  min_.y = std::min(max_.y, bottom);
}

void PanelLayout::begin_central_panel(const char* id, const CentralStyle& style) {
  const ImVec2 size(std::max(0.0f, max_.x - min_.x), std::max(0.0f, max_.y - min_.y));
  ImGui::SetNextWindowPos(min_);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  pushed_vars_ = 2;
  if (style.margin >= 0) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.margin, style.margin));
    ++pushed_vars_;
  }
  pushed_colours_ = 0;
  if (style.fill != 0) {
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.fill);
    pushed_colours_ = 1;
  }
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const bool fill_beneath = !style.no_fill && opaque(fill);
  ImGui::Begin(id, nullptr,
               PANEL_FLAGS | (style.no_fill || fill_beneath ? ImGuiWindowFlags_NoBackground
                                                            : ImGuiWindowFlags_None));
  if (fill_beneath) fill_panel(ImGui::GetWindowPos(), ImGui::GetWindowSize(), fill);
}

void PanelLayout::end_central_panel() {
  ImGui::End();
  ImGui::PopStyleColor(pushed_colours_);
  ImGui::PopStyleVar(pushed_vars_);
  min_.y = max_.y;
}

}  // namespace kestrave::ui
