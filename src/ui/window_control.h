#pragma once

#include <optional>

namespace kestrave::ui {

enum class WindowLevel { Normal, AlwaysOnTop };

// A rectangle on the screen in points (logical pixels).
struct ScreenRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// Commands to one native window. Each command is sent to the window system every
// time, whatever state it reports, and the getters return what the program last
// set: the window manager may be slow to report, or report nothing at all.
class WindowControl {
 public:
  virtual ~WindowControl() = default;

  virtual void restore() = 0;  // leave the maximized state
  virtual void set_level(WindowLevel level) = 0;
  virtual void set_decorated(bool decorated) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void focus() = 0;
  // Closes the window once the current frame is done.
  virtual void close() = 0;

  virtual WindowLevel level() const = 0;
  virtual bool decorated() const = 0;
  virtual bool visible() const = 0;

  // The window's area without its frame.
  virtual ScreenRect inner_rect() const = 0;
  // With title bar and border; none when the window manager does not say.
  virtual std::optional<ScreenRect> outer_rect() const = 0;
};

}  // namespace kestrave::ui
