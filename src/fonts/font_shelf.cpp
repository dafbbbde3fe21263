#include "fonts/font_shelf.h"

#include <utility>

namespace kestrave {

FontShelf::~FontShelf() {
  if (builder_.joinable()) builder_.join();
}

std::unique_ptr<FontSet> FontShelf::fill(ImFontAtlas& atlas, float scale, bool ladders) {
  if (!files_) files_ = find_files_ ? find_files_() : Error("no font lookup");
  const Result<FontFiles>& files = *files_;
  FontOptions options;
  options.ladders = ladders;
  options.user_texts = user_texts_;
  Result<std::unique_ptr<FontSet>> set = Error("no font files");
  if (files) {
    set = FontSet::build(atlas, files.value(), scale, options);
  }
  if (!set) {
    // A file that went missing or cannot be read: what was added of it goes too.
    atlas.Clear();
    set = FontSet::build_builtin(atlas, scale, options);
  }
  return set ? std::move(set).value() : nullptr;
}

void FontShelf::build(ImFontAtlas& atlas, float scale, bool ladders) {
  // The thread may be looking the files up; what it built stays for take_prepared.
  if (builder_.joinable()) builder_.join();
  if (std::unique_ptr<FontSet> set = fill(atlas, scale, ladders)) {
    sets_[&atlas] = std::move(set);
  } else {
    sets_.erase(&atlas);
  }
}

void FontShelf::prepare(float scale, bool ladders) {
  if (builder_.joinable() || prepared_.atlas != nullptr) return;
  prepared_ = {scale, ladders, std::make_unique<ImFontAtlas>(), nullptr};
  // Until it is joined, only the thread touches the files and what it builds.
  builder_ = std::thread(
      [this] { prepared_.set = fill(*prepared_.atlas, prepared_.scale, prepared_.ladders); });
}

std::unique_ptr<ImFontAtlas> FontShelf::take_prepared(float scale, bool ladders) {
  if (builder_.joinable()) builder_.join();
  Prepared prepared = std::move(prepared_);
  prepared_ = {};
  if (prepared.scale != scale || prepared.ladders != ladders || prepared.set == nullptr) {
    return nullptr;
  }
  sets_[prepared.atlas.get()] = std::move(prepared.set);
  return std::move(prepared.atlas);
}

const FontSet* FontShelf::find(const ImFontAtlas* atlas) const {
  auto it = sets_.find(atlas);
  return it == sets_.end() ? nullptr : it->second.get();
}

}  // namespace kestrave
