#include "invert/theme.h"

#include <imgui.h>

#include "invert/display_flags.h"

namespace kestrave {

void apply_theme(ImGuiStyle& style, bool menu_white, bool inverted) {
  // StyleColors* write only the colour table, so the scaled sizes survive.
  if (uses_light_colours(menu_white, inverted)) {
    ImGui::StyleColorsLight(&style);
  } else {
    ImGui::StyleColorsDark(&style);
  }
}

}  // namespace kestrave
