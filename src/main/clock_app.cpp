#include "main/clock_app.h"

#include <imgui.h>

#include "invert/theme.h"

namespace kestrave {

ClockApp::ClockApp(ui::CreationContext& context) {
  if (context.imgui != nullptr) {
    ImGui::SetCurrentContext(context.imgui);
    apply_theme(ImGui::GetStyle(), flags_.menu_white, flags_.inverted);
  }
  flags_.menu_visible = true;
}

void ClockApp::update(ui::Frame& frame) {
  // Both keys in one frame: Ctrl+H is applied last and wins.
  const ui::WindowKeys& keys = frame.keys();
  if (keys.escape) show_normal_window(frame.main_window());
  if (keys.ctrl_h) show_bare_clock(frame.main_window());
}

void ClockApp::show_normal_window(ui::WindowControl& window) {
  always_on_top_ = false;
  frameless_ = false;
  window.restore();
  window.set_level(ui::WindowLevel::Normal);
  window.set_decorated(true);
  window.focus();
  flags_.menu_visible = true;
}

void ClockApp::show_bare_clock(ui::WindowControl& window) {
  always_on_top_ = true;
  frameless_ = true;
  window.set_level(ui::WindowLevel::AlwaysOnTop);
  window.set_decorated(false);
  window.focus();
  flags_.menu_visible = false;
}

}  // namespace kestrave
