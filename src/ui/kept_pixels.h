#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace kestrave::ui {

// The bytes that decide every pixel of a drawing: its data, sizes, colours and
// font. Built afresh each frame into the same storage.
class DrawingInputs {
 public:
  void clear() { bytes_.clear(); }
  template <class T>
  void add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    add_bytes(&value, sizeof value);
  }
  template <class T>
  void add_all(std::span<const T> values) {
    static_assert(std::is_trivially_copyable_v<T>);
    add(values.size());
    add_bytes(values.data(), values.size_bytes());
  }
  friend bool operator==(const DrawingInputs&, const DrawingInputs&) = default;

 private:
  void add_bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<unsigned char> bytes_;
};

// The pixels a drawing left in a rectangle of the window, kept in a texture by
// the OpenGL renderer and drawn back, one texel a pixel, while the drawing's
// inputs stay the same. Under a software rasteriser drawing a texture back costs
// a fraction of rasterising thousands of thin triangles again. Only a drawing
// that paints every pixel of its rectangle opaquely and nothing outside it may be
// kept: then its pixels depend on its inputs alone.
class KeptPixels {
 public:
  KeptPixels() = default;
  KeptPixels(const KeptPixels&) = delete;
  KeptPixels& operator=(const KeptPixels&) = delete;
  // The texture goes with the window's GL context still current.
  ~KeptPixels();

  // Whether the pixels kept are those of a drawing of `inputs` at [min, max).
  bool holds(const DrawingInputs& inputs, ImVec2 min, ImVec2 max) const {
    return kept_ && min.x == min_.x && min.y == min_.y && max.x == max_.x && max.y == max_.y &&
           inputs == inputs_;
  }
  // Draws the pixels kept back where they were.
  void draw_back(ImDrawList& list) const;
  // Called right after drawing `inputs` into [min, max) (whole pixels, inside the
  // clip rectangle in effect): the renderer copies the pixels there when it
  // reaches this point of the list. Until it has, nothing is kept.
  void keep(ImDrawList& list, const DrawingInputs& inputs, ImVec2 min, ImVec2 max);

  // Whether [min, max) may be kept in `list` now: whole pixels, inside the clip
  // rectangle in effect.
  static bool keepable(const ImDrawList& list, ImVec2 min, ImVec2 max);

 private:
  static void copy(const ImDrawList* list, const ImDrawCmd* cmd);

  unsigned texture_ = 0;
  int texture_w_ = 0, texture_h_ = 0;
  bool kept_ = false;
  DrawingInputs inputs_, pending_;
  ImVec2 min_, max_, pending_min_, pending_max_;
};

}  // namespace kestrave::ui
