#include "ui/theme.h"

#include <imgui.h>

#include "ui/display_flags.h"

namespace kestrave {

void apply_theme(ImGuiStyle& style, bool menu_white, bool inverted) {
  // StyleColors* write only the colour table, so the scaled sizes survive.
  const bool light = uses_light_colours(menu_white, inverted);
  if (light) {
    ImGui::StyleColorsLight(&style);
  } else {
    ImGui::StyleColorsDark(&style);
  }
  // Windows and pop-ups float over the large readout: nothing may show through.
  style.Colors[ImGuiCol_WindowBg].w = 1.0f;
  style.Colors[ImGuiCol_PopupBg].w = 1.0f;
  // Outlines of checkboxes, radio buttons and fields stand out from the window
  // (at least 3:1), so an unticked box is seen in either style.
  style.Colors[ImGuiCol_Border] =
      light ? ImVec4(0.46f, 0.46f, 0.46f, 1.0f) : ImVec4(0.43f, 0.43f, 0.50f, 1.0f);
  // The light style's tick is a shade too pale on a white box.
  if (light) style.Colors[ImGuiCol_CheckMark] = ImVec4(0.16f, 0.47f, 0.88f, 1.0f);
}

}  // namespace kestrave
