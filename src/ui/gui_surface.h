#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error/error.h"
#include "ui/frame_input.h"
#include "ui/key_queue.h"
#include "ui/partial_present.h"
#include "ui/retained_frame.h"
#include "ui/rgba_image.h"
#include "ui/window_control.h"
#include "ui/window_options.h"

struct GLFWwindow;
struct ImGuiContext;

namespace kestrave::ui {

// One native window with its own GL context, its own Dear ImGui context and font
// atlas, and the GLFW and OpenGL 3 backends bound to them. Two windows must not
// share an atlas: each GL backend would overwrite the other's texture id.
//
// The GLFW backend of Dear ImGui 1.86 sends every event to whichever context is
// current (and crashes when none is), so the window installs its own callbacks,
// which make this window's context current before they forward an event. Its
// frames are fed by FrameInput rather than the backend's NewFrame.
class GuiSurface : public WindowControl {
 public:
  struct Config {
    std::string title;
    int width = 0;  // pixels
    int height = 0;
    bool resizable = true;
    bool decorated = true;
    bool visible = true;
    const RgbaImage* icon = nullptr;
    std::string app_id;           // X11 class and instance name; empty for GLFW's default
    GLFWwindow* owner = nullptr;  // a dialog of this window (stays above it)
    std::optional<int> x, y;      // outer top-left in pixels
    int swap_interval = 1;
  };
  struct Hooks {
    std::function<void()> on_event;  // any input or window event
    KeyQueue* keys = nullptr;        // receives key presses when set
    // The close button only raises close_requested() instead of closing.
    bool hold_close = false;
    FontProvider* fonts = nullptr;
    bool main_window = false;  // tells the font provider which atlas it fills
  };

  // Needs glfwInit. Leaves this window's GL and Dear ImGui contexts current.
  static Result<std::unique_ptr<GuiSurface>> create(const Config& config, Hooks hooks);
  ~GuiSurface() override;
  GuiSurface(const GuiSurface&) = delete;
  GuiSurface& operator=(const GuiSurface&) = delete;

  GLFWwindow* window() const { return window_; }
  ImGuiContext* context() const { return context_; }
  float scale() const { return scale_; }

  // Makes this window's contexts current and starts a Dear ImGui frame.
  void begin_frame();
  // Renders the frame and presents it.
  void end_frame();

  // The window manager or the program asked the window to close.
  bool should_close() const;
  bool close_requested() const { return close_requested_; }
  void clear_close_request() { close_requested_ = false; }
  bool closing() const { return closing_; }
  // Whether presenting a frame waits for the display (a buffer swap with a swap
  // interval); frames shown in part do not.
  bool paced_by_display() const { return present_ == nullptr; }
  // Iconified, as the window system last reported.
  bool minimized() const { return minimized_; }

  // WindowControl
  void restore() override;
  void set_level(WindowLevel level) override;
  void set_decorated(bool decorated) override;
  void set_visible(bool visible) override;
  void focus() override;
  void close() override;
  WindowLevel level() const override { return level_; }
  bool decorated() const override { return decorated_; }
  bool visible() const override { return visible_; }
  ScreenRect inner_rect() const override;
  std::optional<ScreenRect> outer_rect() const override;

  void move_to_points(float x, float y);

 private:
  GuiSurface(GLFWwindow* window, Hooks hooks);
  Status init_imgui();
  void rebuild_for_scale();
  // Deletes the atlas texture this window uploaded itself, if any.
  void release_alpha_atlas();

  static GuiSurface* from(GLFWwindow* window);
  static void on_key(GLFWwindow* w, int key, int scancode, int action, int mods);
  static void on_char(GLFWwindow* w, unsigned int c);
  static void on_mouse_button(GLFWwindow* w, int button, int action, int mods);
  static void on_scroll(GLFWwindow* w, double dx, double dy);
  static void on_cursor_pos(GLFWwindow* w, double x, double y);
  static void on_cursor_enter(GLFWwindow* w, int entered);
  static void on_focus(GLFWwindow* w, int focused);
  static void on_close(GLFWwindow* w);
  static void on_refresh(GLFWwindow* w);
  static void on_window_size(GLFWwindow* w, int width, int height);
  static void on_size(GLFWwindow* w, int width, int height);
  static void on_content_scale(GLFWwindow* w, float sx, float sy);
  static void on_iconify(GLFWwindow* w, int iconified);

  GLFWwindow* window_ = nullptr;
  // The font provider's atlas, built ahead (FontProvider::prepare); Dear ImGui's
  // context has one of its own otherwise. Outlives the context.
  std::unique_ptr<ImFontAtlas> atlas_;
  ImGuiContext* context_ = nullptr;
  bool glfw_backend_ = false;
  bool gl_backend_ = false;
  Hooks hooks_;
  FrameInput input_;
  float scale_ = 1;
  bool scale_changed_ = false;

  WindowLevel level_ = WindowLevel::Normal;
  bool decorated_ = true;
  bool visible_ = true;
  bool close_requested_ = false;
  bool closing_ = false;
  bool minimized_ = false;
  unsigned int alpha_atlas_ = 0;  // GL texture name; 0 while the backend's is used
  RetainedFrame frame_;
  int swapped_frames_ = 0;  // frames to come that are swapped whatever the window can
  int shown_width_ = 0, shown_height_ = 0;   // the framebuffer's size in the last frame
  std::unique_ptr<PartialPresent> present_;  // null: every frame drawn whole and swapped
};

// Keeps the description of GLFW's errors for error values; call before glfwInit.
void install_glfw_error_callback();
// The description of GLFW's last error.
std::string last_glfw_error();

}  // namespace kestrave::ui
