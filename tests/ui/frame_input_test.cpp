#include "ui/frame_input.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace kestrave::ui {
namespace {

TEST(PointerForFrame, ShowsThePointerOnlyOverTheWindowOrWhileDragging) {
  struct Case {
    const char* name;
    PointerState pointer;
    bool shown;
  };
  const Case cases[] = {
      {"never reported", {.inside = true, .known = false}, false},
      {"over the window", {.inside = true, .known = true, .x = 12.5, .y = 7}, true},
      {"left the window", {.inside = false, .known = true, .x = 12.5, .y = 7}, false},
      {"dragged outside",
       {.inside = false, .known = true, .held_buttons = 1, .x = -30, .y = 900},
       true},
      {"held, never reported", {.inside = false, .known = false, .held_buttons = 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImVec2 at = pointer_for_frame(c.pointer);
    if (c.shown) {
      EXPECT_EQ(at.x, static_cast<float>(c.pointer.x));
      EXPECT_EQ(at.y, static_cast<float>(c.pointer.y));
    } else {
      EXPECT_EQ(at.x, -FLT_MAX);
      EXPECT_EQ(at.y, -FLT_MAX);
    }
  }
}

}  // namespace
}  // namespace kestrave::ui
