#pragma once

#include <memory>
#include <span>

#include "ui/pixel_box.h"

struct GLFWwindow;

namespace kestrave::ui {

// Shows boxes of a window's back buffer without swapping buffers, so that the
// back buffer keeps its pixels and the next frame need only redraw what changed
// (a swap leaves the back buffer undefined). Copying a few boxes also costs the
// window system less than taking a whole frame.
class PartialPresent {
 public:
  virtual ~PartialPresent() = default;
  // Shows `boxes` (rows from the top) of a back buffer `height` pixels tall.
  virtual void show(std::span<const PixelBox> boxes, int height) = 0;
};

// For the window whose GL context is current; null where the window system
// cannot (the window then swaps buffers and draws every frame whole).
std::unique_ptr<PartialPresent> partial_present_for(GLFWwindow* window);

}  // namespace kestrave::ui
