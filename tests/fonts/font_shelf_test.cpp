#include "fonts/font_shelf.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrave
