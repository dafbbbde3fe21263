#pragma once

#include "clock/digital_readout.h"

namespace kestrave {

// The light and dark palettes of the two clock drawings. Which one is shown is
// the clock panel's choice.
inline constexpr DigitalPalette kLightDigitalPalette = {
    {255, 255, 255, 255}, {17, 17, 17, 255}, {0, 85, 170, 255}, {51, 51, 51, 255}};
inline constexpr DigitalPalette kDarkDigitalPalette = {
    {14, 17, 23, 255}, {230, 237, 243, 255}, {108, 182, 255, 255}, {200, 210, 220, 255}};

}  // namespace kestrave
