#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace kestrave {

// One face of a font file (a collection file holds several).
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};

// The faces the program draws with: a proportional and a monospace family for
// Latin text and digits, a Japanese-capable family for what those two lack, and
// further faces for characters of the user's texts that none of those three has.
struct FontFiles {
  FontFile proportional;
  FontFile monospace;
  FontFile japanese;
  std::vector<FontFile> fallbacks;
};

// Looks the families up on this system (fontconfig on Linux, the fonts folder on
// Windows), preferring well-known families and checking that each face found
// really covers the characters it is wanted for. `user_texts` (server labels and
// hosts) may hold any character: whichever installed faces have those that the
// three main faces lack become `fallbacks`.
Result<FontFiles> find_font_files(std::span<const std::string_view> user_texts = {});

// The code points of `code_points` that face `file` has no glyph for (all of
// them when the file cannot be read).
std::vector<char32_t> missing_from(const FontFile& file, std::span<const char32_t> code_points);

}  // namespace kestrave
