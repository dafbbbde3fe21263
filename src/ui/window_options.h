#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/rgba_image.h"

struct ImFontAtlas;

namespace kestrave::ui {

// The fonts of every window: each window has a font atlas of its own.
class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Fills `atlas` for a content scale (fonts sized in points times scale). Called
  // for every window's atlas when it opens and again when its scale changes.
  virtual void build(ImFontAtlas& atlas, float scale, bool main_window) = 0;
  // The atlas's window is closing: nothing of it is drawn any more.
  virtual void release(const ImFontAtlas& atlas) = 0;
  // The main window is about to open at `scale`: a provider may start building
  // its atlas now, beside the window system's and the GL driver's start-up.
  virtual void prepare(float /*scale*/, bool /*main_window*/) {}
  // The atlas prepare() built, filled as build() would fill it for `scale`, or
  // none (nothing prepared, or for another scale).
  virtual std::unique_ptr<ImFontAtlas> take_prepared(float /*scale*/, bool /*main_window*/) {
    return nullptr;
  }
};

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
  FontProvider* fonts = nullptr;    // Dear ImGui's default font when none; outlives the loop
};

}  // namespace kestrave::ui
