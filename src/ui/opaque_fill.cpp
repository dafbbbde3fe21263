#include "ui/opaque_fill.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrave::ui {
namespace {

// The corners are kept in the list's vertex buffer, in two vertices that no index
// refers to (so never drawn); the callback's data is where they are.
void paint(const ImDrawList* list, const ImDrawCmd* cmd) {
  const std::optional<OpaqueFill> fill = opaque_fill_of(*list, *cmd);
  const ImDrawData* data = ImGui::GetDrawData();
  if (!fill || data == nullptr) return;
  const ImVec2 off = data->DisplayPos;
  const ImVec2 s = data->FramebufferScale;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int fb_height = viewport[3];
  const PixelBox scissor =
      scissor_box({(cmd->ClipRect.x - off.x) * s.x, (cmd->ClipRect.y - off.y) * s.y,
                   (cmd->ClipRect.z - off.x) * s.x, (cmd->ClipRect.w - off.y) * s.y},
                  fb_height);
  const PixelBox box =
      intersection(covered_pixels({(fill->min.x - off.x) * s.x, (fill->min.y - off.y) * s.y},
                                  {(fill->max.x - off.x) * s.x, (fill->max.y - off.y) * s.y}),
                   scissor);
  if (box.empty()) return;
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(fill->colour);
  // Rows from the top become GL's rows from the bottom.
  glScissor(box.x0, fb_height - box.y1, box.x1 - box.x0, box.y1 - box.y0);
  glClearColor(c.x, c.y, c.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

void fill_opaque(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 colour) {
  if ((colour & IM_COL32_A_MASK) != IM_COL32_A_MASK) {
    list.AddRectFilled(min, max, colour);
    return;
  }
  if (max.x <= min.x || max.y <= min.y) return;
  list.PrimReserve(0, 2);
  const auto at = static_cast<std::uintptr_t>(list.VtxBuffer.Size - 2);
  list._VtxWritePtr[0] = ImDrawVert{min, ImVec2(0, 0), colour};
  list._VtxWritePtr[1] = ImDrawVert{max, ImVec2(0, 0), colour};
  list._VtxWritePtr += 2;
  list._VtxCurrentIdx += 2;
  list.AddCallback(paint, reinterpret_cast<void*>(at));
}

std::optional<OpaqueFill> opaque_fill_of(const ImDrawList& list, const ImDrawCmd& cmd) {
  if (cmd.UserCallback != paint) return std::nullopt;
  const auto at = reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData);
  if (at + 1 >= static_cast<std::uintptr_t>(list.VtxBuffer.Size)) return std::nullopt;
  const ImDrawVert& a = list.VtxBuffer[static_cast<int>(at)];
  const ImDrawVert& b = list.VtxBuffer[static_cast<int>(at) + 1];
  return OpaqueFill{a.pos, b.pos, a.col};
}

ImU32 blend_over(ImU32 top, ImU32 below) {
  const unsigned a = (top >> IM_COL32_A_SHIFT) & 0xFF;
  // x × y / 255 rounded to the nearest integer, exactly.
  const auto product = [](unsigned x, unsigned y) {
    const unsigned p = x * y + 128;
    return (p + (p >> 8)) >> 8;
  };
  const auto channel = [&](int shift) {
    const unsigned t = (top >> shift) & 0xFF;
    const unsigned b = (below >> shift) & 0xFF;
    return std::min(255u, product(t, a) + product(b, 255 - a)) << shift;
  };
  return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) |
         IM_COL32_A_MASK;
}

PixelBox covered_pixels(ImVec2 min, ImVec2 max) {
  // Columns whose centres x + 0.5 lie in [min.x, max.x), rows whose centres lie
  // in (min.y, max.y].
  const auto column = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); };
  const auto row = [](float edge) { return static_cast<int>(std::floor(edge + 0.5f)); };
  return {column(min.x), row(min.y), column(max.x), row(max.y)};
}

PixelBox scissor_box(const ImVec4& clip, int height) {
  const ImVec2 clip_min(clip.x, clip.y), clip_max(clip.z, clip.w);
  if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return {};  // not drawn at all
  // As the backend computes glScissor's arguments, rows from the bottom.
  const int x = static_cast<int>(clip_min.x);
  const int w = static_cast<int>(clip_max.x - clip_min.x);
  const int y = static_cast<int>(static_cast<float>(height) - clip_max.y);
  const int h = static_cast<int>(clip_max.y - clip_min.y);
  return {x, height - y - h, x + w, height - y};
}

}  // namespace kestrave::ui
