#pragma once

namespace kestrave {

// The program's display switches. Owned by the application object, touched only on
// the GUI thread, never saved.
struct DisplayFlags {
  bool menu_visible = true;
  bool digital_white = false;  // base colour of the digital clock: White (true) or black
  bool analog_white = true;
  bool menu_white = false;
  bool inverted = false;  // flipped only by the anti-burn-in schedule
};

// A clock or the menus use their light colours when exactly one of "base colour is
// White" and "colours are inverted" holds.
constexpr bool uses_light_colours(bool base_white, bool inverted) {
  return base_white != inverted;
}

}  // namespace kestrave
