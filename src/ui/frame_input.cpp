/*
 * Gathers a window's size and pointer events and hands them to Dear ImGui once per frame. The
 * event handlers only store what they are told, so an event shows from the next new_frame on.
 * new_frame then sets the sizes, time step, buttons and position, uses up the stored presses, and
 * last sets the cursor shape.
 */
#include "ui/frame_input.h"

#include <GLFW/glfw3.h>

#include <cfloat>

namespace kestrave::ui {

ImVec2 pointer_for_frame(const PointerState& pointer) {
  // A drag that leaves the window with held_buttons at 1 keeps its position; releasing the button
  // out there turns it into nowhere. An enter without a move also gives nowhere, since x and y are
  // not yet real.
  if (!pointer.known || !(pointer.inside || pointer.held_buttons != 0)) {
    return ImVec2(-FLT_MAX, -FLT_MAX);
  }
  return ImVec2(static_cast<float>(pointer.x), static_cast<float>(pointer.y));
}

FrameInput::FrameInput(GLFWwindow* window) : window_(window) {
  glfwGetWindowSize(window, &width_, &height_);
  glfwGetFramebufferSize(window, &framebuffer_width_, &framebuffer_height_);
  // The shapes GLFW 3.3 has; the others show the arrow, as with the backend.
  cursors_[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  cursors_[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  cursors_[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  cursors_[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  cursors_[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
}

FrameInput::~FrameInput() {
  for (GLFWcursor* cursor : cursors_) {
    if (cursor != nullptr) glfwDestroyCursor(cursor);
  }
}

void FrameInput::on_window_size(int width, int height) {
  width_ = width;
  height_ = height;
}

void FrameInput::on_framebuffer_size(int width, int height) {
  framebuffer_width_ = width;
  framebuffer_height_ = height;
}

void FrameInput::on_cursor_enter(bool entered) {
  pointer_.inside = entered;
}

void FrameInput::on_cursor_pos(double x, double y) {
  pointer_.known = true;
  pointer_.x = x;
  pointer_.y = y;
}

void FrameInput::on_mouse_button(int button, int action) {
  // The range check keeps the shift below defined and within the mask: button 2 gives bit 4.
  if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return;
  const unsigned bit = 1u << button;
  if (action == GLFW_PRESS) {
    pointer_.held_buttons |= bit;
    // GLFW has more buttons than Dear ImGui: the extra ones keep a drag alive but have no slot
    // here.
    if (button < ImGuiMouseButton_COUNT) just_pressed_[static_cast<std::size_t>(button)] = true;
  } else if (action == GLFW_RELEASE) {
    pointer_.held_buttons &= ~bit;
  }
}

void FrameInput::new_frame(ImGuiIO& io) {
  io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  // With a size of zero the scale keeps its last value rather than being divided by zero.
  if (width_ > 0 && height_ > 0) {
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(framebuffer_width_) / static_cast<float>(width_),
               static_cast<float>(framebuffer_height_) / static_cast<float>(height_));
  }
  const double now = glfwGetTime();
  // The first frame has no earlier time to measure from and counts as a sixtieth of a second.
  io.DeltaTime = time_ > 0 ? static_cast<float>(now - time_) : 1.0f / 60.0f;
  time_ = now;

  for (int i = 0; i < ImGuiMouseButton_COUNT; ++i) {
    // GLFW keeps the buttons' state from the events: no query.
    io.MouseDown[i] =
        just_pressed_[static_cast<std::size_t>(i)] || glfwGetMouseButton(window_, i) == GLFW_PRESS;
    just_pressed_[static_cast<std::size_t>(i)] = false;
  }
  io.MousePos = pointer_for_frame(pointer_);
  update_cursor(io);
}

void FrameInput::update_cursor(const ImGuiIO& io) {
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0) return;
  // The shape the last frame asked for; each change is a request to the X server.
  const ImGuiMouseCursor wanted =
      io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
  // The starting value -2 equals no shape, not even None (-1), so the first frame that gets here
  // sets one.
  if (wanted == shown_cursor_) return;
  shown_cursor_ = wanted;
  if (wanted == ImGuiMouseCursor_None) {
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  GLFWcursor* cursor = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT
                           ? cursors_[static_cast<std::size_t>(wanted)]
                           : nullptr;
  // A shape without a cursor falls back to the arrow; if that is null too, GLFW shows its default
  // arrow.
  glfwSetCursor(window_, cursor != nullptr ? cursor : cursors_[ImGuiMouseCursor_Arrow]);
  glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

}  // namespace kestrave::ui
