#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/font_search.h"
#include "text/ascii_case.h"

namespace kestrave {
namespace {

FcConfig* config_of(const std::shared_ptr<void>& catalogue) {
  return static_cast<FcConfig*>(catalogue.get());
}

bool covers(FcPattern* face, std::span<const char32_t> code_points) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  return std::all_of(code_points.begin(), code_points.end(),
                     [&](char32_t c) { return FcCharSetHasChar(charset, c) == FcTrue; });
}

bool has_family(FcPattern* face, std::string_view wanted) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (equals_ignoring_ascii_case(reinterpret_cast<const char*>(family), wanted)) return true;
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

Result<FontFile> find_face(FcConfig* config, FontRole role) {
  static constexpr std::array<std::string_view, 5> PROPORTIONAL = {
      "DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell", "FreeSans"};
  static constexpr std::array<std::string_view, 5> MONOSPACE = {
      "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Ubuntu Mono", "FreeMono"};
  static constexpr std::array<std::string_view, 5> JAPANESE = {
      "IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "TakaoGothic", "VL Gothic"};
  const auto families = role == FontRole::Proportional ? PROPORTIONAL
                        : role == FontRole::Monospace  ? MONOSPACE
                                                       : JAPANESE;
  const std::vector<char32_t> needed = required_code_points(role);
  for (std::string_view family : families) {
    const std::string query = std::string(family) + ":style=Regular";
    if (auto face = match(config, query.c_str(), family, needed)) return *face;
    if (auto face = match(config, std::string(family).c_str(), family, needed)) return *face;
  }
  // None of the usual families: take whatever the system offers if it has the glyphs.
  const char* generic = role == FontRole::Proportional ? "sans-serif"
                        : role == FontRole::Monospace  ? "monospace:spacing=mono"
                                                       : "sans-serif:lang=ja";
  if (auto face = match(config, generic, {}, needed)) return *face;
  return Error(std::string("no installed font matches ") + generic);
}

// For each code point still missing, the face fontconfig offers for it, until
// none is missing.
std::vector<FontFile> find_fallbacks(FcConfig* config, std::vector<char32_t> missing) {
  std::vector<FontFile> out;
  while (!missing.empty() && out.size() < MAX_FALLBACK_FACES) {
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

}  // namespace

Result<FontLookUp> FontLookUp::open() {
  // A configuration of our own for one lookup, freed afterwards (fontconfig's
  // process-wide one is never freed).
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return Error("cannot load the fontconfig configuration");
  FontLookUp look_up;
  look_up.catalogue_ =
      std::shared_ptr<void>(config, [](void* c) { FcConfigDestroy(static_cast<FcConfig*>(c)); });
  return look_up;
}

Result<FontFile> FontLookUp::face(FontRole role) const {
  return find_face(config_of(catalogue_), role);
}

std::vector<FontFile> FontLookUp::fallbacks(std::vector<char32_t> missing) const {
  return find_fallbacks(config_of(catalogue_), std::move(missing));
}

}  // namespace kestrave
