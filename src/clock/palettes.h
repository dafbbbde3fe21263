#pragma once

#include "clock/analog_dial.h"
#include "clock/digital_readout.h"

namespace kestrave {

// The light and dark palettes of the two clock drawings. Which one is shown is
// the clock panel's choice.
inline constexpr DigitalPalette LIGHT_DIGITAL_PALETTE = {
    {255, 255, 255, 255}, {17, 17, 17, 255}, {0, 85, 170, 255}, {51, 51, 51, 255}};
inline constexpr DigitalPalette DARK_DIGITAL_PALETTE = {
    {14, 17, 23, 255}, {230, 237, 243, 255}, {108, 182, 255, 255}, {200, 210, 220, 255}};

inline constexpr DialPalette LIGHT_DIAL_PALETTE = {
    {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {68, 68, 68, 255},
    {0, 0, 0, 255},       {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
    {102, 102, 102, 255}, {0, 0, 0, 90},  0.018f};
inline constexpr DialPalette DARK_DIAL_PALETTE = {{14, 17, 23, 255},
                                                  {230, 237, 243, 255},
                                                  {230, 237, 243, 255},
                                                  {200, 210, 220, 255},
                                                  {230, 237, 243, 255},
                                                  {230, 237, 243, 255},
                                                  {230, 237, 243, 255},
                                                  {230, 237, 243, 255},
                                                  {170, 180, 190, 255},
                                                  {144, 149, 153, 90},
                                                  0.018f};

}  // namespace kestrave
