#pragma once

#include "invert/display_flags.h"
#include "ui/frame.h"

namespace kestrave {

// The application object: created once the main window and its GL context
// exist; the event loop calls update once per frame of the main window.
class ClockApp final : public ui::App {
 public:
  explicit ClockApp(ui::CreationContext& context);

  void update(ui::Frame& frame) override;

  const DisplayFlags& flags() const { return flags_; }
  bool always_on_top() const { return always_on_top_; }
  bool frameless() const { return frameless_; }

 private:
  // Escape: back to the normal window.
  void show_normal_window(ui::WindowControl& window);
  // Ctrl+H: a bare clock without menu, title bar or border, in front of the rest.
  void show_bare_clock(ui::WindowControl& window);

  DisplayFlags flags_;
  bool always_on_top_ = false;
  bool frameless_ = false;
};

}  // namespace kestrave
