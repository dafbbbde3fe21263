#pragma once

#include <span>

namespace kestrave {

// assets/logo.png (256 x 256, 8-bit RGBA), compiled into the program.
extern const std::span<const unsigned char> LOGO_PNG;

}  // namespace kestrave
