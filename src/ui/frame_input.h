#pragma once

#include <imgui.h>

#include <array>

struct GLFWwindow;
struct GLFWcursor;

namespace kestrave::ui {

// What the window's events last said about the pointer.
struct PointerState {
  bool inside = false;        // between an enter and a leave
  bool known = false;         // a position has been reported
  unsigned held_buttons = 0;  // a bit per GLFW mouse button down: while any is,
                              // moves outside the window still arrive
  double x = 0, y = 0;        // the last reported position, in window coordinates
};

// Where a frame sees the pointer: at its last position while it is over the
// window or dragging, nowhere (-FLT_MAX) otherwise, so that nothing stays
// hovered once it has left.
ImVec2 pointer_for_frame(const PointerState& pointer);

// Feeds each Dear ImGui frame of one window (display size, time step, mouse
// and cursor shape) as the GLFW backend's NewFrame does, from the window's
// events instead of queries: on X11 the backend's reads of the window's size,
// the framebuffer's size, the focus and the pointer are each a round trip to
// the X server, four or five a frame on a window that repaints all day. The
// window forwards its GLFW events here.
class FrameInput {
 public:
  // Reads the window's sizes once; makes the cursors the frames ask for.
  explicit FrameInput(GLFWwindow* window);
  ~FrameInput();
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;

  void on_window_size(int width, int height);
  void on_framebuffer_size(int width, int height);
  void on_cursor_enter(bool entered);
  void on_cursor_pos(double x, double y);
  void on_mouse_button(int button, int action);

  // Call before ImGui::NewFrame, with the window's context current.
  void new_frame(ImGuiIO& io);

  int framebuffer_width() const { return framebuffer_width_; }
  int framebuffer_height() const { return framebuffer_height_; }

 private:
  void update_cursor(const ImGuiIO& io);

  GLFWwindow* window_;
  int width_ = 0, height_ = 0;
  int framebuffer_width_ = 0, framebuffer_height_ = 0;
  PointerState pointer_;
  // A press shows in the next frame even when released before it.
  std::array<bool, ImGuiMouseButton_COUNT> just_pressed_{};
  double time_ = 0;
  std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> cursors_{};
  int shown_cursor_ = -2;  // the ImGuiMouseCursor last set; -2 before the first frame
};

}  // namespace kestrave::ui
