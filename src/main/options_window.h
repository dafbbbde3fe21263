#pragma once

#include "invert/invert_schedule.h"
#include "ui/display_flags.h"
#include "ui/frame.h"

struct ImGuiStyle;

namespace kestrave {

// The options window's native window.
inline constexpr const char* OPTIONS_VIEWPORT_ID = "kestrave-options";

// What the options window edits, all owned by the application object.
struct OptionsState {
  bool& always_on_top;
  bool& frameless;
  InvertSchedule& schedule;
  DisplayFlags& flags;
};

// Shows the options window in this frame; on its first frame it is placed at the
// main window's top-right corner, raised to the main window's level and focused.
// Returns true when the user closed it in this frame. Called with the main
// window's Dear ImGui context current.
bool show_options_window(ui::Frame& frame, bool first_frame, OptionsState state);

// The controls inside the options window (whose Dear ImGui context is current).
// `main_style` is the main window's style, recoloured when the menus' base colour
// changes.
void draw_options_contents(OptionsState state, ui::WindowControl& main_window,
                           ui::WindowControl& options_window, ImGuiStyle& main_style);

}  // namespace kestrave
