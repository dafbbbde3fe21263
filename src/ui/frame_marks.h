#pragma once

#include <imgui.h>

#include <deque>
#include <span>
#include <vector>

#include "ui/frame_damage.h"
#include "ui/pixel_box.h"

namespace kestrave::ui {

// A frame's draw data as the marks it leaves in the framebuffer, in drawing
// order: one per triangle and one per opaque fill (see opaque_fill.h). A mark's
// key covers its vertices (position, texture coordinates, colour), its texture
// and its scissor box; its bounds are the pixels its triangle's box may reach
// within that scissor box.
struct FrameMarks {
  std::vector<DrawMark> marks;
  // False when the frame holds something whose pixels cannot be told from the
  // draw data (a callback of someone else's, a framebuffer scale other than 1):
  // such a frame is drawn whole.
  bool known = true;
  int width = 0, height = 0;  // the framebuffer's size in pixels
};

// Fills `out` (reusing its storage) with the marks of `data`.
void mark_frame(const ImDrawData& data, FrameMarks& out);

// The buffers FrameCut works in, kept from one frame to the next so that a cut
// allocates nothing once they have grown to its size.
struct CutRoom {
  struct Lists {
    ImVector<ImDrawCmd> commands;
    ImVector<ImDrawIdx> indices;
  };
  // A deque: growing it never copies the buffers it holds (ImVector has no move).
  std::deque<Lists> kept;  // each list's own buffers while it is cut
  std::deque<Lists> cut;   // the cut lists' buffers between frames
};

// While it lives, `data` draws only what may touch `boxes` (which must not
// overlap), and nothing outside them: each command is drawn once per box it
// reaches into, with the triangles and fills whose marks reach into that box and
// its scissor box cut to it. `marks` are those of `data`. The lists are given
// back as they were on destruction.
class FrameCut {
 public:
  FrameCut(ImDrawData& data, const FrameMarks& marks, std::span<const PixelBox> boxes,
           CutRoom& room);
  ~FrameCut();
  FrameCut(const FrameCut&) = delete;
  FrameCut& operator=(const FrameCut&) = delete;

 private:
  ImDrawData& data_;
  CutRoom& room_;
};

// Frees what `room` holds that a frame far larger than the last one left.
void release_spare_room(CutRoom& room);

}  // namespace kestrave::ui
