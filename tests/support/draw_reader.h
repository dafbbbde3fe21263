#pragma once

#include <imgui.h>

#include <span>
#include <string>
#include <vector>

namespace kestrave::harness {

// Reading what a frame drew, as a person looking at it would: pieces of geometry
// by colour and position, and runs of text.

struct DrawnVertex {
  ImVec2 pos;
  ImVec2 uv;
  ImU32 colour;
};

// One connected piece of a draw list: triangles that share vertices. A filled
// circle is one shape; without anti-aliasing each line segment and each glyph is
// one shape of its own.
struct Shape {
  std::vector<DrawnVertex> vertices;  // each vertex once, in index order
  int triangles = 0;
  ImVec4 clip_rect;    // the draw command's clip rectangle
  bool glyph = false;  // samples the font atlas rather than its white pixel
  ImU32 colour = 0;    // colour of the most opaque vertex (fringes fade out)

  // Mean position of the vertices with the shape's colour (the fringes left out).
  ImVec2 centre() const;
  ImVec2 min() const;
  ImVec2 max() const;
  // Greatest distance of a vertex of the shape's colour from `p`.
  float reach_from(ImVec2 p) const;
};

// A stroked line segment, as ImGui draws one without anti-aliasing: a lone quad.
struct Segment {
  ImVec2 from;
  ImVec2 to;
  float width;
  float length() const;
  ImVec2 middle() const { return {(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f}; }
};
// The segment a non-anti-aliased line shape draws; false for other shapes.
bool as_segment(const Shape& shape, Segment* out);

// How far a stroke's width read back from its quad may be from the width asked
// for. ImGui scales the segment's normal by the SSE reciprocal square root
// estimate (rsqrtss: relative error up to 1.5 × 2^-12, and the exact value
// differs between processor models), and each corner is rounded to float at the
// magnitude of `coordinate`, the largest coordinate involved.
float stroke_width_tolerance(float width, float coordinate);

// Every shape of every draw list, in drawing order.
std::vector<Shape> read_shapes(const ImDrawData& data);

// The shapes whose colour is `colour`, glyphs left out.
std::vector<const Shape*> shapes_with_colour(std::span<const Shape> shapes, ImU32 colour);

// Text as drawn: consecutive glyphs of one font size and colour on one pen line.
struct TextRun {
  std::string text;  // UTF-8; a gap of a space's width reads as " "
  ImU32 colour = 0;
  float size = 0.0f;  // pixels
  const ImFont* font = nullptr;
  ImVec2 min;  // pen box: start of the first glyph's advance, top of the line
  ImVec2 max;  // end of the last glyph's advance, top + size
  ImVec4 clip_rect;
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

// Every text run of the frame, in drawing order. Glyphs are told apart by where
// they sit in `atlas`.
std::vector<TextRun> read_text(const ImDrawData& data, const ImFontAtlas& atlas);

// Direction from `from` to `to` in degrees clockwise from 12 o'clock (up = 0,
// right = 90), in [0, 360).
float clock_angle(ImVec2 from, ImVec2 to);
float distance(ImVec2 a, ImVec2 b);

}  // namespace kestrave::harness
