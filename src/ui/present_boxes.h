#pragma once

#include <span>
#include <vector>

#include "ui/pixel_box.h"

namespace kestrave::ui {

// What one more copy to the window costs, in pixels copied: each is a round trip
// to the window system (under X11 a put-image and a sync). Measured with a
// software renderer on a virtual machine, a copy cost as much as some 200,000
// pixels copied; a quarter of that still merges the tiles along a thin arc.
inline constexpr long long COPY_COST_PIXELS = 256 * 256;

// The boxes to copy to the window for a frame redrawn in `redrawn`: boxes whose
// bounding box adds fewer pixels than a copy costs are copied as one, the
// cheapest merge first. Every pixel of `redrawn` lies in a box of `shown`.
void boxes_to_show(std::span<const PixelBox> redrawn, long long copy_cost,
                   std::vector<PixelBox>& shown);

}  // namespace kestrave::ui
