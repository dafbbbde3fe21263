#pragma once

#include <imgui.h>

#include <span>
#include <string_view>

#include "fonts/font_set.h"

namespace kestrave {

// An axis-aligned rectangle in ImGui coordinates.
struct Rect {
  ImVec2 min;
  ImVec2 max;

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  bool overlaps(const Rect& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
};

// What the clock drawings draw into: a draw list of the current ImGui frame (a
// window's, or any other) and the fonts baked for the frame's display scale.
// Coordinates are ImGui's (pixels); a logical point is fonts.scale() of them.
struct ClockUi {
  ImDrawList& draw_list;
  const FontSet& fonts;

  float points(float p) const { return p * fonts.scale(); }
};

// Draws into a draw list through a clip rectangle (intersected with the list's
// clip rectangle when the painter is made) for as long as it lives. Lines,
// circles and polylines are stroked with ImGui's plain stroke centred on the
// geometry, without the half-pixel nudges of ImGui's convenience calls.
class Painter {
 public:
  Painter(ImDrawList& list, const Rect& clip) : list_(list) {
    list_.PushClipRect(clip.min, clip.max, true);
  }
  ~Painter() { list_.PopClipRect(); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  ImDrawList& list() const { return list_; }

  // Filled rectangle with square corners.
  void fill_rect(const Rect& r, ImU32 colour) { list_.AddRectFilled(r.min, r.max, colour, 0.0f); }
  // Circle outline, no fill.
  void stroke_circle(ImVec2 centre, float radius, float width, ImU32 colour);
  void fill_circle(ImVec2 centre, float radius, ImU32 colour) {
    list_.AddCircleFilled(centre, radius, colour);
  }
  void line(ImVec2 a, ImVec2 b, float width, ImU32 colour) {
    const ImVec2 points[2] = {a, b};
    list_.AddPolyline(points, 2, colour, ImDrawFlags_None, width);
  }
  // A filled convex polygon, one shape (no seams inside it).
  void fill_convex(std::span<const ImVec2> points, ImU32 colour) {
    list_.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
  }
  // Open polyline through `points`.
  void polyline(std::span<const ImVec2> points, float width, ImU32 colour) {
    list_.AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None,
                      width);
  }
  // Text `size` pixels high, its box's top left corner at `pos`. Unlike ImGui's
  // AddText the position is kept to the sub-pixel: callers round it where a 1:1
  // bake should land on whole pixels.
  void text(ImFont& font, float size, ImVec2 pos, ImU32 colour, std::string_view text);
  // Text from the ladder's rung for `size` whose box is centred on `centre`
  // rounded to whole pixels, drawn again at each of `offsets` from there.
  void text_centred(const FontLadder& fonts, float size, ImVec2 centre, ImU32 colour,
                    std::string_view text, std::span<const ImVec2> offsets = NO_OFFSET);

  // Width and height of the box of `text` drawn `size` pixels high.
  static ImVec2 text_size(ImFont& font, float size, std::string_view text);

  inline static const ImVec2 NO_OFFSET[1] = {ImVec2(0.0f, 0.0f)};

 private:
  ImDrawList& list_;
};

}  // namespace kestrave
