#include "fonts/font_files.h"

#include <ft2build.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/font_search.h"
#include "text/program_texts.h"
#include "text/utf8.h"
#include FT_FREETYPE_H

namespace kestrave {
namespace {

// The non-ASCII code points of `texts`, each once, in order of appearance.
std::vector<char32_t> non_ascii_code_points(std::span<const std::string_view> texts) {
  std::vector<char32_t> out;
  for (std::string_view text : texts) {
    for (char32_t c : decode_utf8(text)) {
      // ImGui is built with 16-bit ImWchar: only the BMP can have glyphs.
      if (c >= 0x80 && c <= 0xFFFF && c != 0xFFFD &&
          std::find(out.begin(), out.end(), c) == out.end()) {
        out.push_back(c);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<char32_t> required_code_points(FontRole role) {
  std::vector<char32_t> out;
  if (role != FontRole::Japanese) {
    for (char32_t c = 0x20; c < 0x7F; ++c) out.push_back(c);
    return out;
  }
  for (std::string_view text : texts::ALL) {
    for (char32_t c : decode_utf8(text)) {
      // Hiragana, katakana and CJK ideographs.
      const bool japanese = (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF);
      if (japanese && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  }
  return out;
}

std::vector<char32_t> missing_from(const FontFile& file, std::span<const char32_t> code_points) {
  std::vector<char32_t> out(code_points.begin(), code_points.end());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) == 0) {
    std::erase_if(out, [&](char32_t c) { return FT_Get_Char_Index(face, c) != 0; });
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

Result<FontFiles> find_font_files(std::span<const std::string_view> user_texts) {
  FontFiles files;
  Result<FontLookUp> look_up = FontLookUp::open();
  if (!look_up) return Error("font lookup failed", look_up.error());
  const std::array<std::pair<FontRole, FontFile*>, 3> roles = {
      {{FontRole::Proportional, &files.proportional},
       {FontRole::Monospace, &files.monospace},
       {FontRole::Japanese, &files.japanese}}};
  for (const auto& [role, out] : roles) {
    Result<FontFile> face = look_up.value().face(role);
    if (!face) return Error("font lookup failed", face.error());
    *out = std::move(face).value();
  }
  // The proportional face draws Latin text and the Japanese one fills its gaps;
  // the monospace font falls back on those two as well.
  std::vector<char32_t> missing = missing_from(
      files.japanese, missing_from(files.proportional, non_ascii_code_points(user_texts)));
  files.fallbacks = look_up.value().fallbacks(std::move(missing));
  return files;
}

}  // namespace kestrave
