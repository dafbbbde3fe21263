#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/pixel_box.h"

namespace kestrave::ui {

// One thing a frame draws (a triangle, or a fill), as far as the pixels it leaves
// go: a hash of all that decides them, the pixels it may touch and, for a
// triangle, its corners (a thin triangle touches few of its box's pixels).
struct DrawMark {
  std::uint64_t key = 0;
  PixelBox bounds;  // empty: it touches no pixel
  bool triangle = false;
  float x[3] = {}, y[3] = {};  // the corners of a triangle, in pixels
};

// Damage is gathered on tiles this many pixels wide and redrawn as runs of
// damaged tiles: a thin hand or an arc damages the tiles along it, not its whole
// box. Each run costs the renderer a draw call per command that reaches into it
// (about what shading a few thousand pixels costs under a software rasteriser);
// 64 measured best on the analog clock.
inline constexpr int DAMAGE_TILE = 64;

// The pixels whose colour may differ between a frame that draws `before` and one
// that draws `after`, each in drawing order over the same cleared background of
// `width` × `height` pixels, as boxes that do not overlap. The marks that stay
// are matched in order; every other mark's pixels are damaged. A pixel outside
// the boxes is then touched by the same marks in the same order in both frames,
// so drawing `after` cut to the boxes over what `before` left gives what drawing
// `after` whole gives.
std::vector<PixelBox> frame_damage(std::span<const DrawMark> before,
                                   std::span<const DrawMark> after, int width, int height,
                                   int tile = DAMAGE_TILE);

// What frame_damage works in, kept from one frame to the next so that a frame
// allocates nothing once these have grown to its size.
struct DamageScratch {
  std::vector<DrawMark> before, after;  // the marks that touch pixels
  std::vector<int> heads, chain;        // where each key of `before` is
  std::vector<unsigned char> tiles;     // damaged or not
  std::vector<std::size_t> open, now;   // runs of the row above and of this row
  std::vector<PixelBox> boxes;
};

// The same, worked out in `scratch`; the boxes are its own until its next use.
const std::vector<PixelBox>& frame_damage(std::span<const DrawMark> before,
                                          std::span<const DrawMark> after, int width, int height,
                                          DamageScratch& scratch, int tile = DAMAGE_TILE);

// Frees what `scratch` holds that a frame far larger than the last one left.
void release_spare_room(DamageScratch& scratch);

// Whether a triangle may touch pixels of `box` (with `margin` pixels around it).
bool triangle_touches(const DrawMark& mark, const PixelBox& box, float margin);

}  // namespace kestrave::ui
