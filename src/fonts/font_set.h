#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "error/error.h"
#include "fonts/font_files.h"
#include "fonts/size_ladder.h"

namespace kestrave {

inline constexpr float MAX_BAKE_PIXELS = 460.0f;

struct FontOptions {
  // Size of ordinary text, in logical points (ImGui's design size, which its
  // default style metrics suit).
  float text_points = 13.0f;
  // Size of the one line of a page meant to be read from across a desk.
  float heading_points = 24.0f;
  // The largest bake in pixels; text drawn larger scales the top rung up. ImGui
  // 1.86's FreeType builder overruns its scratch buffer on a glyph bitmap over
  // 256 KiB (64 Ki pixels), which a digit passes at about 490 pixels: build()
  // never bakes above MAX_BAKE_PIXELS whatever is asked.
  float max_bake_pixels = MAX_BAKE_PIXELS;
  // Largest size ratio between neighbouring rungs of a ladder.
  float rung_ratio = 1.3f;
  // The readout and numeral ladders; a window that draws no clock goes without.
  bool ladders = true;
  // Texts from outside the program (server labels and hosts) that the text fonts
  // must draw too; the clock ladders never show them.
  std::vector<std::string> user_texts;
};

// The program's fonts baked into one ImGui atlas for one display scale (pixels
// per logical point). ImGui coordinates are pixels: text of p points is drawn at
// p × scale(). When the scale changes, clear the atlas and build a new FontSet.
class FontSet {
 public:
  // Adds every font to `atlas` (whose first font becomes ImGui's default) and
  // builds it with FreeType. The FontSet must outlive the atlas's use of it.
  static Result<std::unique_ptr<FontSet>> build(ImFontAtlas& atlas, const FontFiles& files,
                                                float scale, const FontOptions& options = {});

  // ImGui's built-in font for everything, at every size: for a system where no
  // usable font file was found. Blocky when large, and no Japanese, but it draws.
  static Result<std::unique_ptr<FontSet>> build_builtin(ImFontAtlas& atlas, float scale,
                                                        const FontOptions& options = {});

  float scale() const { return scale_; }
  // Proportional text, with Japanese and the fallback faces merged in: the default
  // font. A character no installed face has draws as U+FFFD.
  ImFont* text() const { return text_; }
  // Monospace text, with the proportional, Japanese and fallback faces merged in.
  ImFont* monospace() const { return monospace_; }
  // Proportional text at the heading size, with the text font's glyphs (ImGui's
  // built-in font at its one size without font files: draw it scaled).
  ImFont* heading() const { return heading_; }
  // Monospace digits, ":" and "." for the digital readout.
  const FontLadder& readout() const { return readout_; }
  // Proportional digits for the dial's numerals.
  const FontLadder& numerals() const { return numerals_; }

  // Characters baked into the readout and numeral ladders.
  static constexpr const char* READOUT_GLYPHS = "0123456789:.";
  static constexpr const char* NUMERAL_GLYPHS = "0123456789";

 private:
  FontSet() = default;

  float scale_ = 1.0f;
  ImFont* text_ = nullptr;
  ImFont* monospace_ = nullptr;
  ImFont* heading_ = nullptr;
  FontLadder readout_;
  FontLadder numerals_;
  // ImGui reads these while building; the file data goes once the atlas is built.
  std::vector<std::vector<char>> file_data_;
  std::vector<std::vector<ImWchar>> ranges_;
};

}  // namespace kestrave
