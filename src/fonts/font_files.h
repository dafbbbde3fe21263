#pragma once

#include <string>

#include "error/error.h"

namespace kestrave {

// One face of a font file (a collection file holds several).
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};

// The faces the program draws with: a proportional and a monospace family for
// Latin text and digits, and a Japanese-capable family for what those two lack.
struct FontFiles {
  FontFile proportional;
  FontFile monospace;
  FontFile japanese;
};

// Looks the families up on this system (fontconfig on Linux, the fonts folder on
// Windows), preferring well-known families and checking that each face found
// really covers the characters it is wanted for.
Result<FontFiles> find_font_files();

}  // namespace kestrave
