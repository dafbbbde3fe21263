#pragma once

#include <imgui.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fonts/font_files.h"
#include "fonts/font_set.h"

namespace kestrave {

// The program's fonts for every window: each window has an atlas of its own, and
// each atlas gets a FontSet for its display scale, rebuilt when the scale changes.
// The font files are looked up once; without them ImGui's built-in font stands in.
// The first atlas may be built ahead on a thread of the shelf's own (prepare),
// the files looked up there too.
class FontShelf {
 public:
  // `user_texts`: the server labels and hosts the pages show, which the text
  // fonts get glyphs for (found by find_font_files with the same texts).
  explicit FontShelf(Result<FontFiles> files, std::vector<std::string> user_texts = {})
      : files_(std::move(files)), user_texts_(std::move(user_texts)) {}
  // The same with the files looked up by `find_files` when the first atlas is
  // built.
  FontShelf(std::function<Result<FontFiles>()> find_files, std::vector<std::string> user_texts)
      : find_files_(std::move(find_files)), user_texts_(std::move(user_texts)) {}
  // Waits for an atlas being built ahead, if any.
  ~FontShelf();
  FontShelf(const FontShelf&) = delete;
  FontShelf& operator=(const FontShelf&) = delete;

  // Fills `atlas` for `scale`. `ladders`: the window draws clocks. Waits for an
  // atlas being built ahead first.
  void build(ImFontAtlas& atlas, float scale, bool ladders);
  // Starts filling an atlas of the shelf's own as build() would, on a thread,
  // unless one is on its way already. Until take_prepared() has returned, no
  // Dear ImGui context may be created: its allocation counters are not shared
  // across threads.
  void prepare(float scale, bool ladders);
  // The atlas prepare() filled, once it is done, when it was for `scale` and
  // `ladders` (its fonts are then found by find()); none otherwise.
  std::unique_ptr<ImFontAtlas> take_prepared(float scale, bool ladders);
  // The fonts built into `atlas`, or null before the first build.
  const FontSet* find(const ImFontAtlas* atlas) const;
  // Forgets an atlas that is going away.
  void forget(const ImFontAtlas* atlas) { sets_.erase(atlas); }

 private:
  struct Prepared {
    float scale = 0;
    bool ladders = false;
    std::unique_ptr<ImFontAtlas> atlas;
    std::unique_ptr<FontSet> set;
  };
  // The fonts for `atlas`, built into it: from the font files, or ImGui's
  // built-in font when they cannot be read; none when even that fails.
  std::unique_ptr<FontSet> fill(ImFontAtlas& atlas, float scale, bool ladders);

  std::function<Result<FontFiles>()> find_files_;
  std::optional<Result<FontFiles>> files_;  // once looked up
  std::vector<std::string> user_texts_;
  std::map<const ImFontAtlas*, std::unique_ptr<FontSet>> sets_;
  // Filled by `builder_`, the thread prepare() starts; read once it is joined.
  Prepared prepared_;
  std::thread builder_;
};

}  // namespace kestrave
