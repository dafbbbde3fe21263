#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "error/error.h"

namespace kestrave::harness {

// An RGBA8 image, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Renders ImGui draw data on the CPU the way ImGui's OpenGL renderer does: one
// texture (the font atlas, RGBA, sampled bilinearly), straight-alpha blending,
// scissor from each command's clip rectangle. For looking at headless frames.
Image rasterise(const ImDrawData& data, const std::uint8_t* atlas_rgba, int atlas_width,
                int atlas_height, ImU32 clear_colour);

Status write_png(const Image& image, const std::string& path);

}  // namespace kestrave::harness
