#pragma once

#include <span>

#include "error/error.h"
#include "ui/rgba_image.h"

namespace kestrave {

// Decodes a PNG (any bit depth or colour type) to 8-bit RGBA.
Result<ui::RgbaImage> decode_png(std::span<const unsigned char> png);

// A square picture: `image` itself when square; otherwise centred (offsets
// rounded down) on a transparent square as wide as its longer side.
ui::RgbaImage square_icon(ui::RgbaImage image);

// The window icon made from the built-in logo. A logo that cannot be decoded
// stops the program with "failed to decode assets/logo.png".
ui::RgbaImage prepare_window_icon();

}  // namespace kestrave
