#pragma once

#include <imgui.h>

namespace kestrave {

// The comparison page follows the window's style: its colours are made for its
// dark fill, and in the light style each has a counterpart that reads as well
// on the light one (dark text, deeper hues). `light` is whether the style is.
ImU32 page_colour(ImU32 dark, bool light);

}  // namespace kestrave
