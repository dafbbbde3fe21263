#pragma once

#include <imgui.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font_files.h"
#include "fonts/font_set.h"

namespace kestrave {

// The program's fonts for every window: each window has an atlas of its own, and
// each atlas gets a FontSet for its display scale, rebuilt when the scale changes.
// The font files are looked up once; without them ImGui's built-in font stands in.
class FontShelf {
 public:
  // `user_texts`: the server labels and hosts the pages show, which the text
  // fonts get glyphs for (found by find_font_files with the same texts).
  explicit FontShelf(Result<FontFiles> files, std::vector<std::string> user_texts = {})
      : files_(std::move(files)), user_texts_(std::move(user_texts)) {}

  // Fills `atlas` for `scale`. `ladders`: the window draws clocks.
  void build(ImFontAtlas& atlas, float scale, bool ladders);
  // The fonts built into `atlas`, or null before the first build.
  const FontSet* find(const ImFontAtlas* atlas) const;
  // Forgets an atlas that is going away.
  void forget(const ImFontAtlas* atlas) { sets_.erase(atlas); }

 private:
  Result<FontFiles> files_;
  std::vector<std::string> user_texts_;
  std::map<const ImFontAtlas*, std::unique_ptr<FontSet>> sets_;
};

}  // namespace kestrave
