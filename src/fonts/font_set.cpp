#include "fonts/font_set.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

#include "fonts/glyph_ranges.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

Result<std::vector<char>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Error("cannot open font file " + path);
  const std::streamoff size = in.tellg();
  if (size <= 0) return Error("empty font file " + path);
  // In one read: the Japanese face alone is several megabytes.
  std::vector<char> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(data.data(), size)) return Error("cannot read font file " + path);
  return data;
}

}  // namespace

Result<std::unique_ptr<FontSet>> FontSet::build(ImFontAtlas& atlas, const FontFiles& files,
                                                float scale, const FontOptions& options) {
  std::unique_ptr<FontSet> set(new FontSet());
  set->scale_ = scale;

  std::vector<const FontFile*> faces = {&files.proportional, &files.monospace, &files.japanese};
  for (const FontFile& fallback : files.fallbacks) faces.push_back(&fallback);
  // Reserved up front: the atlas keeps pointers into these buffers.
  set->file_data_.reserve(faces.size());
  for (const FontFile* face : faces) {
    Result<std::vector<char>> data = read_file(face->path);
    if (!data) return data.error();
    set->file_data_.push_back(std::move(data).value());
  }
  std::vector<char>& proportional = set->file_data_[0];
  std::vector<char>& monospace = set->file_data_[1];
  std::vector<char>& japanese = set->file_data_[2];

  const auto add = [&](std::vector<char>& data, int index, float pixels, const ImWchar* ranges,
                       bool merge) {
    ImFontConfig config;
    // Handed over without a copy (the atlas copies data it does not own, several
    // megabytes a face for every font and rung), then marked as not the atlas's so
    // that it never frees it: `file_data_` owns it until the atlas is built.
    config.FontDataOwnedByAtlas = true;
    config.FontNo = index;
    config.MergeMode = merge;
    // Glyph origins on whole pixels keep the stems of a 1:1 bake sharp.
    config.PixelSnapH = true;
    config.OversampleH = 1;
    config.OversampleV = 1;
    const int configs = atlas.ConfigData.Size;
    ImFont* font = atlas.AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), pixels,
                                              &config, ranges);
    if (atlas.ConfigData.Size > configs) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
  };

  const std::string_view readout_glyphs[] = {READOUT_GLYPHS};
  const std::string_view numeral_glyphs[] = {NUMERAL_GLYPHS};
  // Only the characters that can show, so the atlas stays small: the program's
  // texts (U+FFFD among them, which ImGui draws for anything else) and the user's.
  std::vector<std::string_view> texts(std::begin(texts::ALL), std::end(texts::ALL));
  texts.insert(texts.end(), options.user_texts.begin(), options.user_texts.end());
  set->ranges_.push_back(glyph_ranges_for(texts, true));
  set->ranges_.push_back(glyph_ranges_for(readout_glyphs, false));
  set->ranges_.push_back(glyph_ranges_for(numeral_glyphs, false));
  const ImWchar* text_ranges = set->ranges_[0].data();
  const ImWchar* readout_ranges = set->ranges_[1].data();
  const ImWchar* numeral_ranges = set->ranges_[2].data();

  // Each main face is followed by the faces that fill its gaps: merged fonts only
  // add the glyphs the font before them lacks.
  const float text_px = std::min(options.text_points * scale, MAX_BAKE_PIXELS);
  const auto add_fallbacks = [&] {
    for (std::size_t i = 0; i < files.fallbacks.size(); ++i) {
      add(set->file_data_[3 + i], files.fallbacks[i].index, text_px, text_ranges, true);
    }
  };
  set->text_ = add(proportional, files.proportional.index, text_px, text_ranges, false);
  add(japanese, files.japanese.index, text_px, text_ranges, true);
  add_fallbacks();
  set->monospace_ = add(monospace, files.monospace.index, text_px, text_ranges, false);
  add(proportional, files.proportional.index, text_px, text_ranges, true);
  add(japanese, files.japanese.index, text_px, text_ranges, true);
  add_fallbacks();
  const float heading_px = std::min(options.heading_points * scale, MAX_BAKE_PIXELS);
  set->heading_ = add(proportional, files.proportional.index, heading_px, text_ranges, false);
  add(japanese, files.japanese.index, heading_px, text_ranges, true);
  for (std::size_t i = 0; i < files.fallbacks.size(); ++i) {
    add(set->file_data_[3 + i], files.fallbacks[i].index, heading_px, text_ranges, true);
  }

  // The readout's small digits go down to 22 points at size factor 0.8 and its big
  // ones up to 152 points at size factor 3; 152 and 72 (Split view) and 44 and 22
  // (the lower clamps at size 1) are drawn most and get exact bakes.
  const float top = std::min(options.max_bake_pixels, MAX_BAKE_PIXELS);
  const std::array<float, 4> readout_anchors = {152 * scale, 72 * scale, 44 * scale, 22 * scale};
  if (options.ladders) {
    for (float px : ladder_sizes(std::min(17.6f * scale, top), std::min(456 * scale, top),
                                 options.rung_ratio, readout_anchors)) {
      set->readout_.add(px, add(monospace, files.monospace.index, px, readout_ranges, false));
    }
    // Numerals are at least 10 points; 120 points is a dial on a 2,400-point-high area.
    const std::array<float, 1> numeral_anchors = {10 * scale};
    for (float px : ladder_sizes(std::min(10 * scale, top), std::min(120 * scale, top),
                                 options.rung_ratio, numeral_anchors)) {
      set->numerals_.add(px,
                         add(proportional, files.proportional.index, px, numeral_ranges, false));
    }
  }

  if (set->text_ == nullptr || set->monospace_ == nullptr || set->heading_ == nullptr) {
    return Error("cannot load the fonts");
  }
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Light hinting snaps only vertically: crisp horizontal stems without distorting
  // the digits' shapes.
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  if (!atlas.Build()) return Error("cannot build the font atlas");
  // The glyphs are in the atlas now; the font files (several megabytes with the
  // Japanese face) would only take memory. A new scale builds a new set.
  atlas.ClearInputData();
  set->file_data_.clear();
  set->file_data_.shrink_to_fit();
  return set;
}

Result<std::unique_ptr<FontSet>> FontSet::build_builtin(ImFontAtlas& atlas, float scale,
                                                        const FontOptions& options) {
  std::unique_ptr<FontSet> set(new FontSet());
  set->scale_ = scale;
  ImFontConfig config;
  config.SizePixels = std::min(options.text_points * scale, MAX_BAKE_PIXELS);
  ImFont* font = atlas.AddFontDefault(&config);
  set->text_ = font;
  set->monospace_ = font;
  set->heading_ = font;  // drawn larger, blocky like the rest
  if (options.ladders) {
    set->readout_.add(config.SizePixels, font);
    set->numerals_.add(config.SizePixels, font);
  }
  if (!atlas.Build()) return Error("cannot build the font atlas");
  return set;
}

}  // namespace kestrave
