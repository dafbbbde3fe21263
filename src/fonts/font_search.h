#pragma once

// Finding faces among the installed fonts, for font_files.cpp and its platform
// twins (fontconfig on Linux, the fonts folder on Windows).

#include <cstddef>
#include <memory>
#include <vector>

#include "error/error.h"
#include "fonts/font_files.h"

namespace kestrave {

enum class FontRole { Proportional, Monospace, Japanese };

// The code points a face of `role` must have: Latin text for the two main
// families, every non-ASCII character of the program's texts for the Japanese one
// (except the few symbols that the main families carry).
std::vector<char32_t> required_code_points(FontRole role);

// More faces than this for the user's texts would bloat the atlas build for
// characters hardly anyone writes; the rest draw as the replacement mark.
inline constexpr std::size_t MAX_FALLBACK_FACES = 6;

// The installed fonts, as this platform lists them.
class FontLookUp {
 public:
  static Result<FontLookUp> open();
  // The best face for `role` that covers what the role needs.
  Result<FontFile> face(FontRole role) const;
  // Faces that have some of `missing`, until none is missing or there are
  // MAX_FALLBACK_FACES of them.
  std::vector<FontFile> fallbacks(std::vector<char32_t> missing) const;

 private:
  std::shared_ptr<void> catalogue_;  // the platform's own state, where it keeps one
};

}  // namespace kestrave
