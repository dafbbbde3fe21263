#pragma once

// Reading back what the renderer drew, from inside a frame's draw commands.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

namespace kestrave::ui::testing {

// The whole viewport as RGBA bytes.
struct Capture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the bottom, as GL reads them
  std::uint32_t at(int x, int y_from_top) const {
    const std::size_t i = (static_cast<std::size_t>(height - 1 - y_from_top) * width + x) * 4;
    return rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 |
           static_cast<std::uint32_t>(rgba[i + 3]) << 24;
  }
};

// A draw-list callback: reads the viewport into the Capture given as its data.
inline void read_back(const ImDrawList*, const ImDrawCmd* cmd) {
  auto& capture = *static_cast<Capture*>(cmd->UserCallbackData);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  capture.width = viewport[2];
  capture.height = viewport[3];
  capture.rgba.resize(static_cast<std::size_t>(capture.width) * capture.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, capture.width, capture.height, GL_RGBA, GL_UNSIGNED_BYTE, capture.rgba.data());
}

}  // namespace kestrave::ui::testing
