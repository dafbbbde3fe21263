#pragma once

#include <imgui.h>

namespace kestrave::ui {

// Lays out a frame as panels: each top panel takes a strip off the top of the
// free area, the central panel takes what is left. Panels are Dear ImGui windows
// without title bar that never move, never come to the front over floating
// windows, and save nothing.
class PanelLayout {
 public:
  // The free area starts as the main viewport's work area.
  PanelLayout();
  explicit PanelLayout(const ImVec2& min, const ImVec2& max) : min_(min), max_(max) {}

  // A full-width panel, as high as its contents (at least 20 points), with a
  // separator line along its lower edge. Always call end_top_panel() after.
  void begin_top_panel(const char* id);
  void end_top_panel();

  struct CentralStyle {
    float margin = -1;  // inner margin on every side; negative: the style's own
    ImU32 fill = 0;     // background; 0: the style's window background
    // No background at all: the contents cover every pixel themselves, and a
    // software renderer pays for every pixel filled twice.
    bool no_fill = false;
  };
  // The rest of the free area. Always call end_central_panel() after.
  void begin_central_panel(const char* id, const CentralStyle& style);
  void begin_central_panel(const char* id) { begin_central_panel(id, CentralStyle{}); }
  void end_central_panel();

  ImVec2 free_min() const { return min_; }
  ImVec2 free_max() const { return max_; }

 private:
  ImVec2 min_, max_;
  int pushed_vars_ = 0;
  int pushed_colours_ = 0;
};

}  // namespace kestrave::ui
