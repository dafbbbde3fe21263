#include <GLFW/glfw3.h>
#include <windows.h>

#include "ui/window_owner.h"
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace kestrave::ui {

void set_window_owner(GLFWwindow* owned, GLFWwindow* owner) {
  HWND window = glfwGetWin32Window(owned);
  HWND parent = glfwGetWin32Window(owner);
  if (window == nullptr || parent == nullptr) return;
  // GWLP_HWNDPARENT of a top-level window names its owner: the owned window
  // stays above it and is minimized with it.
  SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
  // GLFW gives every window WS_EX_APPWINDOW, which would keep a task-bar button.
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
}

}  // namespace kestrave::ui
