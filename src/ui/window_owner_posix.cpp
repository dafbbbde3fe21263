#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ui/window_owner.h"

// GLFW's native access, as glfw3native.h declares it; that header would also
// pull in the XRandR headers, which nothing here needs.
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace kestrave::ui {

void set_window_owner(GLFWwindow* owned, GLFWwindow* owner) {
  Display* display = glfwGetX11Display();
  if (display == nullptr) return;
  const Window window = glfwGetX11Window(owned);
  const Window parent = glfwGetX11Window(owner);
  if (window == None || parent == None) return;
  XSetTransientForHint(display, window, parent);
  // Read by the window manager when the window is mapped; GLFW adds to this
  // list (on top, for instance) without dropping what is there.
  Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeAppend, reinterpret_cast<unsigned char*>(&skip), 1);
  XFlush(display);
}

}  // namespace kestrave::ui
