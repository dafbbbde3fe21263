#pragma once

#include <imgui.h>

#include "ui/panels.h"

namespace kestrave {

// What the menu bar edits, all owned by the application object.
struct MenuState {
  bool& show_compare;
  bool& menu_visible;
  bool& show_about;
  bool& options_open;
  bool& options_first_frame;
};

// The menu bar along the top: the two pages on the left; "License", "Options"
// and "☰ Hide" at the right edge.
void draw_menu_bar(ui::PanelLayout& layout, float scale, MenuState state);

// The black frame around the "☰" button and the colour of the symbol on it.
inline constexpr ImU32 SHOW_MENU_FRAME_FILL = IM_COL32(0, 0, 0, 160);
inline constexpr ImU32 SHOW_MENU_GLYPH_COLOUR = IM_COL32(255, 255, 255, 255);

// While the menu is hidden: a small "☰" button at the top-right corner, above
// everything else, that brings the menu back. Returns the lower edge of its
// frame (pixels), which floating windows in that corner keep below.
float draw_show_menu_button(bool& menu_visible, float scale);

}  // namespace kestrave
