#pragma once

#include <cstdint>
#include <vector>

namespace kestrave::ui {

// 8-bit RGBA pixels, row by row from the top, 4 bytes per pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace kestrave::ui
