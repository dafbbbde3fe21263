#pragma once

#include "ui/hyperlink.h"
#include "ui/panels.h"

namespace kestrave {

// The maker's web page, linked from the About window.
inline constexpr const char* MAKER_DOMAIN = "kestrave.example";
inline constexpr const char* MAKER_PAGE = "https://kestrave.example/";

// Draws the "About / License" window while `show_about` is true; its close button
// clears it. Anchored 16 points inside the top-right corner of the area the
// panels drawn so far leave free (below the menu), so it cannot be dragged away.
// `scale` is points to pixels. `keep_below`: a y (pixels) that the window's top
// stays 16 points below, clear of the floating "☰" button while the menu is hidden.
void show_about_window(bool& show_about, const ui::PanelLayout& layout, float scale,
                       float keep_below = 0.0f);
// The same with the link's opener given.
void show_about_window(bool& show_about, const ui::PanelLayout& layout, float scale,
                       const ui::UrlOpener& open, float keep_below = 0.0f);

}  // namespace kestrave
