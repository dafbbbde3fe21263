/*
 * Marks each frame's draw lists, compares them with the last frame's marks and redraws the boxes
 * that differ, or the whole framebuffer when there is no sound basis for comparing. The two sets
 * of marks then swap roles, so the back buffer must still hold the last drawn frame at the next
 * call.
 */
#include "ui/retained_frame.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>

#include <utility>

#include "ui/spare_room.h"

namespace kestrave::ui {
namespace {

void clear(const ImVec4& background) {
  glClearColor(background.x, background.y, background.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

bool same_colour(const ImVec4& a, const ImVec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

void draw_whole(ImDrawData& data, const ImVec4& background) {
  // glClear obeys the scissor test, so a box left enabled would confine the clear to it.
  glDisable(GL_SCISSOR_TEST);
  clear(background);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

const std::vector<PixelBox>& RetainedFrame::draw(ImDrawData& data, const ImVec4& background) {
  mark_frame(data, current_);
  const int width = current_.width, height = current_.height;
  const bool whole = !valid_ || !current_.known || !previous_.known || width != previous_.width ||
                     height != previous_.height || !same_colour(background, background_);
  if (whole) {
    draw_whole(data, background);
    redrawn_.assign(1, PixelBox{0, 0, width, height});
  } else {
    redrawn_ = frame_damage(previous_.marks, current_.marks, width, height, damage_scratch_);
    glEnable(GL_SCISSOR_TEST);
    // In a framebuffer 600 tall, rows 100 to 150 give a scissor starting at 600 - 150 = 450, 50
    // high.
    for (const PixelBox& box : redrawn_) {
      // GL's scissor rows run from the bottom.
      glScissor(box.x0, height - box.y1, box.x1 - box.x0, box.y1 - box.y0);
      clear(background);
    }
    glDisable(GL_SCISSOR_TEST);
    if (!redrawn_.empty()) {
      // Named so that it lives until the render call has returned.
      const FrameCut cut(data, current_, redrawn_, cut_room_);
      ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
  }
  std::swap(previous_, current_);
  // The next frame's marks go where the last but one's were; a frame far larger
  // than this one (a page that opened with whole charts) gives its room back.
  if (too_roomy(previous_.marks.size(), previous_.marks.capacity(), sizeof(DrawMark))) {
    previous_.marks.shrink_to_fit();
  }
  // These marks are stale, so only their capacity counts, judged against the size of the frame
  // just drawn.
  if (too_roomy(previous_.marks.size(), current_.marks.capacity(), sizeof(DrawMark))) {
    current_.marks = {};
  }
  release_spare_room(damage_scratch_);
  release_spare_room(cut_room_);
  background_ = background;
  valid_ = width > 0 && height > 0;
  return redrawn_;
}

}  // namespace kestrave::ui
