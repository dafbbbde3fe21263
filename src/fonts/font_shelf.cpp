#include "fonts/font_shelf.h"

namespace kestrave {

void FontShelf::build(ImFontAtlas& atlas, float scale, bool ladders) {
  FontOptions options;
  options.ladders = ladders;
  options.user_texts = user_texts_;
  Result<std::unique_ptr<FontSet>> set = Error("no font files");
  if (files_) {
    set = FontSet::build(atlas, files_.value(), scale, options);
  }
  if (!set) {
    // A file that went missing or cannot be read: what was added of it goes too.
    atlas.Clear();
    set = FontSet::build_builtin(atlas, scale, options);
  }
  if (set) {
    sets_[&atlas] = std::move(set).value();
  } else {
    sets_.erase(&atlas);
  }
}

const FontSet* FontShelf::find(const ImFontAtlas* atlas) const {
  auto it = sets_.find(atlas);
  return it == sets_.end() ? nullptr : it->second.get();
}

}  // namespace kestrave
