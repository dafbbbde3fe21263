#include <ft2build.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/font_search.h"
#include "text/ascii_case.h"
#include FT_FREETYPE_H

namespace kestrave {
namespace {

struct Candidate {
  const char* file;
  const char* family;
};

// The family of face 0 of `path` when that face has every code point (and a
// fixed pitch when asked), read with FreeType as the atlas will read it.
std::optional<std::string> face_covering(const std::filesystem::path& path,
                                         std::span<const char32_t> code_points, bool fixed_pitch) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  std::optional<std::string> family;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.string().c_str(), 0, &face) == 0) {
    const bool covered = std::all_of(code_points.begin(), code_points.end(),
                                     [&](char32_t c) { return FT_Get_Char_Index(face, c) != 0; });
    if (covered && (!fixed_pitch || FT_IS_FIXED_WIDTH(face))) {
      family = face->family_name ? face->family_name : path.stem().string();
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return family;
}

std::filesystem::path fonts_folder() {
  const char* windir = std::getenv("WINDIR");
  return std::filesystem::path(windir ? windir : "C:\\Windows") / "Fonts";
}

// The font files of `folder`, in name order so that every choice among them is stable.
std::vector<std::filesystem::path> font_files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string ext = entry.path().extension().string();
    if (equals_ignoring_ascii_case(ext, ".ttf") || equals_ignoring_ascii_case(ext, ".ttc") ||
        equals_ignoring_ascii_case(ext, ".otf")) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

Result<FontFile> find_face(FontRole role) {
  static constexpr std::array<Candidate, 3> PROPORTIONAL = {
      {{"segoeui.ttf", "Segoe UI"}, {"arial.ttf", "Arial"}, {"tahoma.ttf", "Tahoma"}}};
  static constexpr std::array<Candidate, 3> MONOSPACE = {
      {{"consola.ttf", "Consolas"}, {"cour.ttf", "Courier New"}, {"lucon.ttf", "Lucida Console"}}};
  static constexpr std::array<Candidate, 3> JAPANESE = {
      {{"YuGothM.ttc", "Yu Gothic"}, {"meiryo.ttc", "Meiryo"}, {"msgothic.ttc", "MS Gothic"}}};
  std::span<const Candidate> list =
      role == FontRole::Proportional ? std::span<const Candidate>(PROPORTIONAL)
      : role == FontRole::Monospace  ? std::span<const Candidate>(MONOSPACE)
                                     : std::span<const Candidate>(JAPANESE);
  const std::filesystem::path fonts = fonts_folder();
  const std::vector<char32_t> needed = required_code_points(role);
  for (const Candidate& c : list) {
    std::error_code ec;
    const auto path = fonts / c.file;
    if (std::filesystem::is_regular_file(path, ec) && face_covering(path, needed, false)) {
      return FontFile{path.string(), 0, c.family};
    }
  }
  // None of the usual families (a trimmed or non-Western installation): any font
  // in the folder that has the glyphs.
  const std::vector<std::filesystem::path> files = font_files_in(fonts);
  for (const bool fixed_pitch : {role == FontRole::Monospace, false}) {
    for (const auto& path : files) {
      if (auto family = face_covering(path, needed, fixed_pitch)) {
        return FontFile{path.string(), 0, *family};
      }
    }
  }
  return Error("no usable font in " + fonts.string());
}

// Fonts of the folder, in name order so the choice is stable, that have some of
// `missing`, until none is missing.
std::vector<FontFile> find_fallbacks(std::vector<char32_t> missing) {
  std::vector<FontFile> out;
  if (missing.empty()) return out;
  const std::vector<std::filesystem::path> files = font_files_in(fonts_folder());
  for (const auto& path : files) {
    if (missing.empty() || out.size() == MAX_FALLBACK_FACES) break;
    FontFile candidate{path.string(), 0, path.stem().string()};
    std::vector<char32_t> still = missing_from(candidate, missing);
    if (still.size() < missing.size()) {
      out.push_back(std::move(candidate));
      missing = std::move(still);
    }
  }
  return out;
}

}  // namespace

Result<FontLookUp> FontLookUp::open() {
  return FontLookUp{};
}

Result<FontFile> FontLookUp::face(FontRole role) const {
  return find_face(role);
}

std::vector<FontFile> FontLookUp::fallbacks(std::vector<char32_t> missing) const {
  return find_fallbacks(std::move(missing));
}

}  // namespace kestrave
