#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/rgba_image.h"

struct ImFontAtlas;

namespace kestrave::ui {

// Fills a window's font atlas for a content scale (fonts sized in points times
// scale). Called for every window's own atlas, again when the scale changes.
using FontBuilder = std::function<void(ImFontAtlas& atlas, float scale)>;

// The main window. Everything not set here stays at GLFW's and the window
// system's defaults.
struct WindowOptions {
  std::string title = "Kestrave";
  float width = 1200;  // inner size in points
  float height = 800;
  bool resizable = true;
  bool decorated = true;
  std::optional<RgbaImage> icon;    // set before the window is first shown
  std::string app_id = "kestrave";  // the X11 window class and instance name
  FontBuilder fonts;                // Dear ImGui's default font when empty
};

}  // namespace kestrave::ui
