#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <cstring>
#include <vector>

#include "ui/partial_present.h"
#include "ui/present_boxes.h"

// GLFW's native access, as glfw3native.h declares it; that header would also
// pull in the XRandR headers, which nothing here needs.
extern "C" {
Display* glfwGetX11Display(void);
GLXWindow glfwGetGLXWindow(GLFWwindow* window);
}

namespace kestrave::ui {
namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int x, int y, int width, int height);

// GLX_MESA_copy_sub_buffer copies a rectangle of the back buffer to the front and
// leaves the back buffer as it was.
class GlxCopySubBuffer final : public PartialPresent {
 public:
  GlxCopySubBuffer(Display* display, GLXWindow window, CopySubBuffer copy)
      : display_(display), window_(window), copy_(copy) {}
  void show(std::span<const PixelBox> boxes, int height) override {
    boxes_to_show(boxes, COPY_COST_PIXELS, shown_);
    for (const PixelBox& b : shown_) {
      copy_(display_, window_, b.x0, height - b.y1, b.x1 - b.x0, b.y1 - b.y0);
    }
  }

 private:
  Display* display_;
  GLXWindow window_;
  CopySubBuffer copy_;
  std::vector<PixelBox> shown_;
};

bool has_extension(const char* list, const char* name) {
  const std::size_t n = std::strlen(name);
  for (const char* p = list; p != nullptr && (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<PartialPresent> partial_present_for(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const GLXWindow glx_window = glfwGetGLXWindow(window);
  if (display == nullptr || glx_window == None) return nullptr;
  if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)),
                     "GLX_MESA_copy_sub_buffer")) {
    return nullptr;
  }
  const auto copy = reinterpret_cast<CopySubBuffer>(glfwGetProcAddress("glXCopySubBufferMESA"));
  if (copy == nullptr) return nullptr;
  return std::make_unique<GlxCopySubBuffer>(display, glx_window, copy);
}

}  // namespace kestrave::ui
