#include "ui/kept_pixels.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace kestrave::ui {

KeptPixels::~KeptPixels() {
  if (texture_ != 0) {
    const GLuint t = texture_;
    glDeleteTextures(1, &t);
  }
}

bool KeptPixels::keepable(const ImDrawList& list, ImVec2 min, ImVec2 max) {
  const auto whole = [](float v) { return std::floor(v) == v; };
  if (!whole(min.x) || !whole(min.y) || !whole(max.x) || !whole(max.y)) return false;
  if (max.x <= min.x || max.y <= min.y) return false;
  const ImVec2 s = ImGui::GetIO().DisplayFramebufferScale;
  if (s.x != 1.0f || s.y != 1.0f) return false;
  // Inside the scissor box the renderer makes of the clip rectangle, which it
  // truncates: a pixel to spare at the far ends.
  const ImVec4 clip = list._CmdHeader.ClipRect;
  return min.x >= std::ceil(clip.x) && min.y >= std::ceil(clip.y) &&
         max.x <= std::floor(clip.z) - 1 && max.y <= std::floor(clip.w) - 1;
}

void KeptPixels::draw_back(ImDrawList& list) const {
  // Texture rows run upwards, as GL copied them.
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture_)), min_, max_,
                ImVec2(0, 1), ImVec2(1, 0));
}

void KeptPixels::keep(ImDrawList& list, const DrawingInputs& inputs, ImVec2 min, ImVec2 max) {
  pending_ = inputs;
  pending_min_ = min;
  pending_max_ = max;
  list.AddCallback(copy, this);
}

void KeptPixels::copy(const ImDrawList*, const ImDrawCmd* cmd) {
  auto& self = *static_cast<KeptPixels*>(cmd->UserCallbackData);
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || data->FramebufferScale.x != 1.0f || data->FramebufferScale.y != 1.0f) {
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x0 = static_cast<int>(self.pending_min_.x - data->DisplayPos.x);
  const int y0 = static_cast<int>(self.pending_min_.y - data->DisplayPos.y);
  const int w = static_cast<int>(self.pending_max_.x - self.pending_min_.x);
  const int h = static_cast<int>(self.pending_max_.y - self.pending_min_.y);
  if (x0 < 0 || y0 < 0 || x0 + w > viewport[2] || y0 + h > viewport[3]) return;
  // Only this copy's own errors count.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (self.texture_ == 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    self.texture_ = t;
    self.texture_w_ = self.texture_h_ = 0;
  }
  glBindTexture(GL_TEXTURE_2D, self.texture_);
  // Rows from the top become GL's rows from the bottom. RGB: drawn back, every
  // texel is opaque.
  const int gl_y = viewport[3] - (y0 + h);
  if (w == self.texture_w_ && h == self.texture_h_) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x0, gl_y, w, h);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x0, gl_y, w, h, 0);
    self.texture_w_ = w;
    self.texture_h_ = h;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  self.kept_ = glGetError() == GL_NO_ERROR;
  if (self.kept_) {
    std::swap(self.inputs_, self.pending_);
    self.min_ = self.pending_min_;
    self.max_ = self.pending_max_;
  }
}

}  // namespace kestrave::ui
