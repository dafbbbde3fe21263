#include "main/window_icon.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "main/logo_png.h"

namespace kestrave {

Result<ui::RgbaImage> decode_png(std::span<const unsigned char> png) {
  if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Error("PNG too large");
  }
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                          &channels, 4);
  if (pixels == nullptr) return Error("cannot decode PNG", Error(stbi_failure_reason()));
  ui::RgbaImage image;
  image.width = width;
  image.height = height;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.pixels.assign(pixels, pixels + bytes);
  stbi_image_free(pixels);
  return image;
}

ui::RgbaImage square_icon(ui::RgbaImage image) {
  const int w = image.width;
  const int h = image.height;
  if (w == h) return image;
  const int side = std::max(w, h);
  const int left = (side - w) / 2;
  const int top = (side - h) / 2;
  ui::RgbaImage square;
  square.width = side;
  square.height = side;
  square.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4, 0);
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * row_bytes;
    const std::size_t to = (static_cast<std::size_t>(y + top) * static_cast<std::size_t>(side) +
                            static_cast<std::size_t>(left)) *
                           4;
    std::memcpy(square.pixels.data() + to, image.pixels.data() + from, row_bytes);
  }
  return square;
}

ui::RgbaImage prepare_window_icon() {
  Result<ui::RgbaImage> logo = decode_png(LOGO_PNG);
  if (!logo) {
    std::fputs("failed to decode assets/logo.png\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  return square_icon(std::move(logo).value());
}

}  // namespace kestrave
