#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/pixel_box.h"

namespace kestrave::ui {

// One thing a frame draws (a triangle, or a fill), as far as the pixels it leaves
// go: a hash of all that decides them, and the pixels it may touch.
struct DrawMark {
  std::uint64_t key = 0;
  PixelBox bounds;  // empty: it touches no pixel

  friend bool operator==(const DrawMark&, const DrawMark&) = default;
};

// The pixels whose colour may differ between a frame that draws `before` and one
// that draws `after`, each in drawing order over the same cleared background, as
// a few boxes. The marks that stay are matched in order; every other mark's
// pixels are damaged. A pixel outside the boxes is then touched by the same marks
// in the same order in both frames, so drawing `after` cut to the boxes over what
// `before` left gives what drawing `after` whole gives.
std::vector<PixelBox> frame_damage(std::span<const DrawMark> before,
                                   std::span<const DrawMark> after);

// Few boxes covering `boxes`: neighbours whose union adds little area are merged,
// and at most `max_count` remain. Each box costs the renderer a pass over the
// frame's draw lists, each pixel of a box a clear and some shading.
std::vector<PixelBox> merge_boxes(std::vector<PixelBox> boxes, std::size_t max_count,
                                  long long slack);

}  // namespace kestrave::ui
