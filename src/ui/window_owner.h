#pragma once

struct GLFWwindow;

namespace kestrave::ui {

// Makes `owned` a window of `owner`, as a dialog is: the window system keeps it
// above its owner, gives it no task-bar entry of its own and groups it with the
// owner (X11: WM_TRANSIENT_FOR and skip-taskbar; Windows: the owner window and
// no WS_EX_APPWINDOW). Call before `owned` is first shown; does nothing where
// the window system offers no such thing.
void set_window_owner(GLFWwindow* owned, GLFWwindow* owner);

}  // namespace kestrave::ui
