#include "fonts/font_files.h"

#include <ft2build.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/glyph_ranges.h"
#include "fonts/program_strings.h"
#include FT_FREETYPE_H

#ifdef _WIN32
#include <cstdlib>
#else
#include <fontconfig/fontconfig.h>
#endif

namespace kestrave {
namespace {

enum class Role { Proportional, Monospace, Japanese };

// The code points a face of `role` must have: Latin text for the two main
// families, every non-ASCII character of the program's texts for the Japanese one
// (except the few symbols that the main families carry).
std::vector<char32_t> required_code_points(Role role) {
  std::vector<char32_t> out;
  if (role != Role::Japanese) {
    for (char32_t c = 0x20; c < 0x7F; ++c) out.push_back(c);
    return out;
  }
  for (std::string_view text : program_strings()) {
    for (char32_t c : decode_utf8(text)) {
      // Hiragana, katakana and CJK ideographs.
      const bool japanese = (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF);
      if (japanese && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  }
  return out;
}

// More faces than this for the user's texts would bloat the atlas build for
// characters hardly anyone writes; the rest draw as the replacement mark.
constexpr std::size_t kMaxFallbackFaces = 6;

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

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

#ifdef _WIN32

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
    if (equal_ignoring_case(ext, ".ttf") || equal_ignoring_case(ext, ".ttc") ||
        equal_ignoring_case(ext, ".otf")) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

Result<FontFile> find_face(Role role) {
  static constexpr std::array<Candidate, 3> kProportional = {
      {{"segoeui.ttf", "Segoe UI"}, {"arial.ttf", "Arial"}, {"tahoma.ttf", "Tahoma"}}};
  static constexpr std::array<Candidate, 3> kMonospace = {
      {{"consola.ttf", "Consolas"}, {"cour.ttf", "Courier New"}, {"lucon.ttf", "Lucida Console"}}};
  static constexpr std::array<Candidate, 3> kJapanese = {
      {{"YuGothM.ttc", "Yu Gothic"}, {"meiryo.ttc", "Meiryo"}, {"msgothic.ttc", "MS Gothic"}}};
  std::span<const Candidate> list =
      role == Role::Proportional ? std::span<const Candidate>(kProportional)
      : role == Role::Monospace  ? std::span<const Candidate>(kMonospace)
                                 : std::span<const Candidate>(kJapanese);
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
  for (const bool fixed_pitch : {role == Role::Monospace, false}) {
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
    if (missing.empty() || out.size() == kMaxFallbackFaces) break;
    FontFile candidate{path.string(), 0, path.stem().string()};
    std::vector<char32_t> still = missing_from(candidate, missing);
    if (still.size() < missing.size()) {
      out.push_back(std::move(candidate));
      missing = std::move(still);
    }
  }
  return out;
}

#else

// A configuration of our own for one lookup, freed afterwards (fontconfig's
// process-wide one is never freed).
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

bool covers(FcPattern* face, std::span<const char32_t> code_points) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  return std::all_of(code_points.begin(), code_points.end(),
                     [&](char32_t c) { return FcCharSetHasChar(charset, c) == FcTrue; });
}

bool has_family(FcPattern* face, std::string_view wanted) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (equal_ignoring_case(reinterpret_cast<const char*>(family), wanted)) return true;
  }
  return false;
}

// The best match for `query`. When `family` is given the match must be that
// family: fontconfig always answers with some font, often a different one.
std::optional<FontFile> match(FcConfig* config, const char* query, std::string_view family,
                              std::span<const char32_t> code_points) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query));
  if (pattern == nullptr) return std::nullopt;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* face = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (face == nullptr) return std::nullopt;

  std::optional<FontFile> found;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int index = 0;
  if ((family.empty() || has_family(face, family)) && covers(face, code_points) &&
      FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    FcPatternGetString(face, FC_FAMILY, 0, &name);
    found = FontFile{reinterpret_cast<const char*>(file), index,
                     name ? reinterpret_cast<const char*>(name) : ""};
  }
  FcPatternDestroy(face);
  return found;
}

Result<FontFile> find_face(FcConfig* config, Role role) {
  static constexpr std::array<std::string_view, 5> kProportional = {
      "DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell", "FreeSans"};
  static constexpr std::array<std::string_view, 5> kMonospace = {
      "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Ubuntu Mono", "FreeMono"};
  static constexpr std::array<std::string_view, 5> kJapanese = {
      "IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "TakaoGothic", "VL Gothic"};
  const auto families = role == Role::Proportional ? kProportional
                        : role == Role::Monospace  ? kMonospace
                                                   : kJapanese;
  const std::vector<char32_t> needed = required_code_points(role);
  for (std::string_view family : families) {
    const std::string query = std::string(family) + ":style=Regular";
    if (auto face = match(config, query.c_str(), family, needed)) return *face;
    if (auto face = match(config, std::string(family).c_str(), family, needed)) return *face;
  }
  // None of the usual families: take whatever the system offers if it has the glyphs.
  const char* generic = role == Role::Proportional ? "sans-serif"
                        : role == Role::Monospace  ? "monospace:spacing=mono"
                                                   : "sans-serif:lang=ja";
  if (auto face = match(config, generic, {}, needed)) return *face;
  return Error(std::string("no installed font matches ") + generic);
}

// For each code point still missing, the face fontconfig offers for it, until
// none is missing.
std::vector<FontFile> find_fallbacks(FcConfig* config, std::vector<char32_t> missing) {
  std::vector<FontFile> out;
  while (!missing.empty() && out.size() < kMaxFallbackFaces) {
    const char32_t wanted = missing.front();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, wanted);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcCharSetDestroy(charset);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* face = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<FontFile> found;
    FcChar8* file = nullptr;
    if (face != nullptr && covers(face, std::span<const char32_t>(&wanted, 1)) &&
        FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch) {
      int index = 0;
      FcChar8* name = nullptr;
      FcPatternGetInteger(face, FC_INDEX, 0, &index);
      FcPatternGetString(face, FC_FAMILY, 0, &name);
      found = FontFile{reinterpret_cast<const char*>(file), index,
                       name ? reinterpret_cast<const char*>(name) : ""};
    }
    if (face != nullptr) FcPatternDestroy(face);
    if (!found) {
      // No installed face has it: the replacement mark stands in.
      missing.erase(missing.begin());
      continue;
    }
    std::vector<char32_t> still = missing_from(*found, missing);
    if (still.size() == missing.size()) {
      missing.erase(missing.begin());  // fontconfig and FreeType disagree: give up on it
      continue;
    }
    out.push_back(std::move(*found));
    missing = std::move(still);
  }
  return out;
}

#endif

}  // namespace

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
#ifdef _WIN32
  const auto find = [](Role role) { return find_face(role); };
#else
  Config config(FcInitLoadConfigAndFonts());
  if (!config) return Error("cannot load the fontconfig configuration");
  const auto find = [&](Role role) { return find_face(config.get(), role); };
#endif
  const std::array<std::pair<Role, FontFile*>, 3> roles = {
      {{Role::Proportional, &files.proportional},
       {Role::Monospace, &files.monospace},
       {Role::Japanese, &files.japanese}}};
  for (const auto& [role, out] : roles) {
    Result<FontFile> face = find(role);
    if (!face) return Error("font lookup failed", face.error());
    *out = std::move(face).value();
  }
  // The proportional face draws Latin text and the Japanese one fills its gaps;
  // the monospace font falls back on those two as well.
  std::vector<char32_t> missing = missing_from(
      files.japanese, missing_from(files.proportional, non_ascii_code_points(user_texts)));
#ifdef _WIN32
  files.fallbacks = find_fallbacks(std::move(missing));
#else
  files.fallbacks = find_fallbacks(config.get(), std::move(missing));
#endif
  return files;
}

}  // namespace kestrave
