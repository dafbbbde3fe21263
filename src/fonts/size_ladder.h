#pragma once

#include <imgui.h>

#include <span>
#include <vector>

namespace kestrave {

// Font sizes in pixels from `lowest` to `highest` (ascending, both included, and
// every anchor in between) where no size is more than `max_ratio` times the one
// below it. Anchors are sizes drawn often enough to deserve an exact bake.
std::vector<float> ladder_sizes(float lowest, float highest, float max_ratio,
                                std::span<const float> anchors = {});

// One typeface baked at several sizes. ImGui draws a font at any size by scaling
// the glyphs of one bake: scaling up blurs and scaling far down aliases, so text is
// drawn from the smallest bake at or above its size.
class FontLadder {
 public:
  struct Rung {
    float pixels;
    ImFont* font;
  };

  // Rungs must be added in ascending size.
  void add(float pixels, ImFont* font) { rungs_.push_back({pixels, font}); }
  // The font for text `pixels` high; past the top rung, the top rung.
  ImFont* pick(float pixels) const;
  std::span<const Rung> rungs() const { return rungs_; }

 private:
  std::vector<Rung> rungs_;
};

}  // namespace kestrave
