#pragma once

struct ImGuiStyle;

namespace kestrave {

// Sets the light or the dark colours: light when exactly one of "menus are White"
// and "colours are inverted" holds. Sizes and spacing stay as they are.
void apply_theme(ImGuiStyle& style, bool menu_white, bool inverted);

}  // namespace kestrave
