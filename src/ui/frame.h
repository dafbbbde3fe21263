#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/key_queue.h"
#include "ui/window_control.h"

struct ImGuiContext;

namespace kestrave::ui {

// How a secondary native window looks when it is created. Sizes and positions are
// in points.
struct SecondaryWindowSpec {
  std::string title;
  float width = 400;
  float height = 300;
  bool resizable = true;
  bool decorated = true;
  // Outer top-left corner; applied whenever given, so a caller can place the
  // window anew. When none, the window manager places it.
  std::optional<float> x;
  std::optional<float> y;
  bool start_hidden = false;  // created hidden: the caller shows it once placed
  bool focus = false;         // take the focus in this frame
};

// What the drawing of a secondary window sees. Its own Dear ImGui context is
// current while it draws.
class SecondaryFrame {
 public:
  virtual ~SecondaryFrame() = default;
  virtual WindowControl& window() = 0;
  // The user asked to close the window (its close button) since its last frame.
  // Nothing closes it unless the drawing sends close().
  virtual bool close_requested() const = 0;
  virtual float scale() const = 0;
};

// One frame of the main window, handed to the application's update. The main
// window's Dear ImGui context is current.
class Frame {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using DrawSecondary = std::function<void(SecondaryFrame&)>;

  virtual ~Frame() = default;

  // Escape and Ctrl+H pressed in the main window since the last frame.
  virtual const WindowKeys& keys() const = 0;
  virtual WindowControl& main_window() = 0;
  // Points to pixels of the main window (the display's content scale).
  virtual float scale() const = 0;

  virtual void request_repaint() = 0;
  virtual void request_repaint_after(Duration delay) = 0;

  // Shows the secondary native window `id` in this frame, creating it when it is
  // not open, and runs `draw` now with the window's own Dear ImGui context. A
  // secondary window that is not shown in a frame is closed at its end.
  virtual void show_secondary_window(std::string_view id, const SecondaryWindowSpec& spec,
                                     const DrawSecondary& draw) = 0;
  // The open secondary window `id`, or null.
  virtual WindowControl* secondary_window(std::string_view id) = 0;
};

// Given to the application creator once the main window and its GL context exist.
struct CreationContext {
  ImGuiContext* imgui = nullptr;  // the main window's context, current during creation
  float scale = 1;
};

// The application object: the event loop calls update once per frame.
class App {
 public:
  virtual ~App() = default;
  virtual void update(Frame& frame) = 0;
  // While the main window is minimized no frame is drawn; this runs instead, at
  // least once a second, for the work that must go on unseen. It draws nothing.
  virtual void rest() {}
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

}  // namespace kestrave::ui
