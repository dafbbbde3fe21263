#include "fonts/font_shelf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kestrave {
namespace {

TEST(FontShelf, EachAtlasGetsItsOwnSetWithLaddersOnlyWhereClocksAreDrawn) {
  FontShelf shelf(find_font_files());
  ImFontAtlas main_atlas, options_atlas;
  EXPECT_EQ(shelf.find(&main_atlas), nullptr);

  shelf.build(main_atlas, 1.5f, true);
  shelf.build(options_atlas, 1.5f, false);
  const FontSet* main_fonts = shelf.find(&main_atlas);
  const FontSet* options_fonts = shelf.find(&options_atlas);
  ASSERT_NE(main_fonts, nullptr);
  ASSERT_NE(options_fonts, nullptr);
  EXPECT_NE(main_fonts, options_fonts);
  EXPECT_FLOAT_EQ(main_fonts->scale(), 1.5f);
  EXPECT_FALSE(main_fonts->readout().rungs().empty());
  EXPECT_FALSE(main_fonts->numerals().rungs().empty());
  EXPECT_TRUE(options_fonts->readout().rungs().empty());
  EXPECT_NE(options_fonts->text(), nullptr);

  // A new scale replaces the atlas's set; a closed window's set goes.
  main_atlas.Clear();
  shelf.build(main_atlas, 2.0f, true);
  ASSERT_NE(shelf.find(&main_atlas), nullptr);
  EXPECT_FLOAT_EQ(shelf.find(&main_atlas)->scale(), 2.0f);
  shelf.forget(&options_atlas);
  EXPECT_EQ(shelf.find(&options_atlas), nullptr);
}

TEST(FontShelf, WithoutFontFilesImGuisOwnFontDrawsEverything) {
  const Result<FontFiles> lookups[] = {
      Error("no fonts on this system"),
      // Files that vanished after the lookup.
      FontFiles{{"/nonexistent/a.ttf", 0, "A"},
                {"/nonexistent/b.ttf", 0, "B"},
                {"/nonexistent/c.ttf", 0, "C"},
                {}},
  };
  for (const Result<FontFiles>& files : lookups) {
    FontShelf shelf(files);
    ImFontAtlas atlas;
    shelf.build(atlas, 1.0f, true);
    const FontSet* fonts = shelf.find(&atlas);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(fonts->text(), nullptr);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_EQ(atlas.Fonts.Size, 1) << "nothing of the missing files is left in the atlas";
    EXPECT_EQ(fonts->readout().pick(150.0f), fonts->text());
    EXPECT_EQ(fonts->numerals().pick(10.0f), fonts->text());
  }
}

// The atlas's pixels, as GL would get them.
std::vector<unsigned char> atlas_pixels(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return {};
  return std::vector<unsigned char>(pixels, pixels + static_cast<std::size_t>(width) * height);
}

TEST(FontShelf, AnAtlasBuiltAheadIsTheOneBuildMakesAndRebuildsAtANewScale) {
  FontShelf shelf(find_font_files());
  ImFontAtlas built;
  shelf.build(built, 1.5f, true);

  shelf.prepare(1.5f, true);
  shelf.prepare(2.0f, true);  // one at a time: the first stands
  std::unique_ptr<ImFontAtlas> ahead = shelf.take_prepared(1.5f, true);
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(shelf.take_prepared(1.5f, true), nullptr) << "taken once";
  const FontSet* fonts = shelf.find(ahead.get());
  ASSERT_NE(fonts, nullptr);
  EXPECT_FLOAT_EQ(fonts->scale(), 1.5f);
  EXPECT_EQ(ahead->Fonts.Size, built.Fonts.Size);
  EXPECT_EQ(fonts->readout().rungs().size(), shelf.find(&built)->readout().rungs().size());
  EXPECT_EQ(atlas_pixels(*ahead), atlas_pixels(built));

  // The font files were let go after the build: a new scale reads them again.
  ahead->Clear();
  shelf.build(*ahead, 2.0f, true);
  ImFontAtlas built_at_2;
  shelf.build(built_at_2, 2.0f, true);
  ASSERT_NE(shelf.find(ahead.get()), nullptr);
  EXPECT_FLOAT_EQ(shelf.find(ahead.get())->scale(), 2.0f);
  EXPECT_EQ(atlas_pixels(*ahead), atlas_pixels(built_at_2));
  shelf.forget(ahead.get());
}

TEST(FontShelf, LooksTheFilesUpOnceWhenTheFirstAtlasIsBuilt) {
  int lookups = 0;  // read only once the builder thread is joined
  FontShelf shelf(
      [&lookups] {
        ++lookups;
        return find_font_files();
      },
      {});
  EXPECT_EQ(lookups, 0);
  shelf.prepare(1.0f, true);
  std::unique_ptr<ImFontAtlas> ahead = shelf.take_prepared(1.0f, true);
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(lookups, 1);
  ImFontAtlas options_atlas;
  shelf.build(options_atlas, 2.0f, false);
  EXPECT_EQ(lookups, 1);
  ASSERT_NE(shelf.find(&options_atlas), nullptr);
  EXPECT_GT(options_atlas.Fonts.Size, 1) << "the files found, not ImGui's own font";

  // A lookup that fails leaves ImGui's own font, built ahead as well.
  FontShelf bare([] { return Result<FontFiles>(Error("no fonts on this system")); }, {});
  bare.prepare(1.0f, true);
  std::unique_ptr<ImFontAtlas> builtin = bare.take_prepared(1.0f, true);
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(builtin->Fonts.Size, 1);
  bare.forget(builtin.get());
  shelf.forget(ahead.get());
}

TEST(FontShelf, AnAtlasBuiltAheadForAnotherWindowOrScaleIsNotTaken) {
  const struct {
    float scale;
    bool ladders;
  } asked[] = {{2.0f, true}, {1.0f, false}};
  for (const auto& ask : asked) {
    FontShelf shelf(find_font_files());
    EXPECT_EQ(shelf.take_prepared(1.0f, true), nullptr) << "nothing prepared";
    shelf.prepare(1.0f, true);
    EXPECT_EQ(shelf.take_prepared(ask.scale, ask.ladders), nullptr);
    EXPECT_EQ(shelf.take_prepared(1.0f, true), nullptr) << "a build for another is dropped";
  }
  // A shelf going away while its thread builds waits for it.
  FontShelf shelf(find_font_files());
  shelf.prepare(1.0f, true);
}

}  // namespace
}  // namespace kestrave
