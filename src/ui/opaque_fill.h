#pragma once

#include <imgui.h>

#include <optional>

#include "ui/pixel_box.h"

namespace kestrave::ui {

// An opaque rectangle that the OpenGL renderer paints with a scissored clear
// instead of textured, blended triangles. Under a software rasteriser a clear
// costs a small fraction of shading the same pixels, and large backgrounds are
// most of a frame's pixels. The pixels are those AddRectFilled would paint with
// the same opaque colour: those whose centres lie inside [min, max), within the
// clip rectangle in effect. A colour that is not opaque is blended as AddRectFilled
// blends it.
void fill_opaque(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 colour);

// The opaque colour the renderer leaves where it blends `top` (straight alpha)
// over the opaque `below`: each channel top × a + below × (1 − a) in 8-bit
// arithmetic, each product rounded to the nearest level, as Mesa's rasteriser
// blends; the GL test checks it against the renderer at hand. With it a
// translucent fill over an opaque one can be painted with fill_opaque too.
ImU32 blend_over(ImU32 top, ImU32 below);

// What fill_opaque put into a draw list, for readers of draw lists that do not
// run its callback.
struct OpaqueFill {
  ImVec2 min;
  ImVec2 max;
  ImU32 colour;
};
std::optional<OpaqueFill> opaque_fill_of(const ImDrawList& list, const ImDrawCmd& cmd);

// The whole pixels that a rectangle's fill covers: those whose centres lie
// inside. A centre on an edge is inside on the left and bottom edges (the bottom
// in GL's window coordinates, whose rows run upwards), as Mesa rasterises a quad;
// the GL test checks it against the renderer at hand.
PixelBox covered_pixels(ImVec2 min, ImVec2 max);

// The scissor box, rows from the top, that the OpenGL 3 backend sets for a clip
// rectangle (in framebuffer pixels) in a framebuffer `height` pixels tall: the
// backend truncates; empty where it draws nothing.
PixelBox scissor_box(const ImVec4& clip, int height);

}  // namespace kestrave::ui
