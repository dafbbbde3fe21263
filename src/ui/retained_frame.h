#pragma once

#include <imgui.h>

#include <vector>

#include "ui/frame_marks.h"
#include "ui/pixel_box.h"

namespace kestrave::ui {

// Draws a window's frames into a back buffer that keeps its pixels from one
// frame to the next (partial_present.h), redrawing only the boxes where this
// frame's draw lists differ from the last one's (frame_damage.h). Under a
// software rasteriser, where every pixel shaded costs CPU, a clock whose digits
// and hands move then costs the pixels that changed rather than the whole
// window; the picture is the one a whole drawing gives.
class RetainedFrame {
 public:
  // Draws `data` (as ImGui::Render left it) over `background` into the current
  // context's back buffer, which holds the last frame drawn here unless forget()
  // was called since. The boxes it redrew: none when nothing changed, the whole
  // framebuffer when it drew the frame whole.
  const std::vector<PixelBox>& draw(ImDrawData& data, const ImVec4& background);
  // The next frame is drawn whole: the back buffer lost its pixels, or a
  // texture's pixels changed.
  void forget() { valid_ = false; }

 private:
  bool valid_ = false;  // the back buffer holds the drawing of `previous_`
  ImVec4 background_;
  FrameMarks previous_, current_;
  std::vector<PixelBox> redrawn_;
  DamageScratch damage_scratch_;
  CutRoom cut_room_;
};

// Draws `data` whole over `background` into the current framebuffer.
void draw_whole(ImDrawData& data, const ImVec4& background);

}  // namespace kestrave::ui
