// The dial's kept numerals on a real OpenGL context (run through
// tests/support/run_with_x11.py, at content scale 1 and 2): a dial whose numerals
// are drawn back is, pixel for pixel, the same dial drawn afresh, and whatever
// changes what the numerals show has them drawn afresh.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clock/analog_dial.h"
#include "clock/palettes.h"
#include "fonts/font_files.h"
#include "fonts/font_shelf.h"
#include "support/utc_instant.h"
#include "ui/event_loop.h"
#include "ui/gl_capture.h"

namespace kestrave {
namespace {

using ui::testing::Capture;
using ui::testing::read_back;

// One dial to draw: a step of the test.
struct Dial {
  const char* what;
  DialPalette palette;
  Rect area;  // the square is centred in it, as the clock page places it
  LocalDateTime instant;
  bool reduced_detail;
  int drawn_back;  // numerals drawn back; -1: not checked
};

// What a step left: the dial drawn with the kept numerals and drawn afresh.
struct Drawn {
  Capture kept, fresh;
  int drawn_back = 0;
};

Rect square_in(const Rect& area) {
  const float side = 0.85f * std::min(area.width(), area.height());
  const ImVec2 c = area.centre();
  return {{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
}

class FontsOfShelf final : public ui::FontProvider {
 public:
  explicit FontsOfShelf(FontShelf& shelf) : shelf_(shelf) {}
  void build(ImFontAtlas& atlas, float scale, bool main_window) override {
    shelf_.build(atlas, scale, main_window);
  }
  void release(const ImFontAtlas& atlas) override { shelf_.forget(&atlas); }

 private:
  FontShelf& shelf_;
};

// Each frame one step: the dial with the kept numerals, read back, then the same
// dial drawn afresh over it, read back.
class DrawSteps : public ui::App {
 public:
  DrawSteps(FontShelf& shelf, const std::vector<Dial>& steps, std::vector<Drawn>& drawn)
      : shelf_(shelf), steps_(steps), drawn_(drawn) {
    drawn_.resize(steps_.size());
  }
  void update(ui::Frame& frame) override {
    const FontSet* fonts = shelf_.find(ImGui::GetIO().Fonts);
    if (fonts == nullptr || step_ >= steps_.size()) {
      frame.main_window().close();
      return;
    }
    const Dial& d = steps_[step_];
    Drawn& out = drawn_[step_];
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    const ClockUi ui{list, *fonts};
    draw_analog_dial(ui, square_in(d.area), d.area, d.instant, d.palette, d.reduced_detail, &kept_);
    out.drawn_back = kept_.drawn_back;
    list.AddCallback(read_back, &out.kept);
    draw_analog_dial(ui, square_in(d.area), d.area, d.instant, d.palette, d.reduced_detail);
    list.AddCallback(read_back, &out.fresh);
    ++step_;
    frame.request_repaint();
  }

 private:
  FontShelf& shelf_;
  const std::vector<Dial>& steps_;
  std::vector<Drawn>& drawn_;
  DialNumeralPixels kept_;
  std::size_t step_ = 0;
};

int differing_pixels(const Capture& a, const Capture& b, const std::string& what) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) {
    ADD_FAILURE() << what << ": nothing read back";
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) != b.at(x, y) && ++differing <= 5) {
        ADD_FAILURE() << what << ": at " << x << "," << y << " kept " << std::hex << a.at(x, y)
                      << ", fresh " << b.at(x, y) << std::dec;
      }
    }
  }
  return differing;
}

TEST(KeptNumeralsOnScreen, DrawnBackWhileUnchangedAndAfreshAfterAChange) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  UtcZone utc;
  ui::WindowOptions options;
  options.title = "kept numerals test";
  options.width = 600;
  options.height = 450;
  options.resizable = false;
  FontShelf shelf(find_font_files());
  FontsOfShelf fonts(shelf);
  options.fonts = &fonts;
  // In pixels at any content scale: within the window's 600 x 450 points.
  const Rect area{{0, 0}, {600, 450}};
  const Rect moved{{1, 0}, {580, 440}};  // the window resized
  // So small that the numerals' least size puts them in the sweep's way.
  const Rect small{{0, 0}, {120, 100}};
  const DialPalette& light = LIGHT_DIAL_PALETTE;
  const DialPalette& dark = DARK_DIAL_PALETTE;
  // The numerals are kept early in a minute and drawn back at its end, when the
  // seconds sweep has gone almost all the way round under the ticks. Every other
  // step changes what they show; the step after it draws them back again. On a
  // dial of this size all 24 lie clear of the sweep.
  const std::vector<Dial> steps = {
      {"kept", dark, area, at(10, 8, 0, ms(500)), false, 0},
      {"drawn back", dark, area, at(10, 8, 59, ms(950)), false, 24},
      {"inverted colours", light, area, at(10, 9, 0, ms(20)), false, 0},
      {"inverted colours again", light, area, at(10, 9, 30), false, 24},
      {"resized", light, moved, at(10, 9, 31), false, 0},
      {"resized again", light, moved, at(10, 9, 32), false, 24},
      {"past noon", light, moved, at(22, 9, 32), false, 0},
      {"past noon again", light, moved, at(22, 9, 33), false, 24},
      // Plain numerals cost no more drawn than drawn back.
      {"plain numerals", light, moved, at(22, 9, 34), true, 0},
      {"bold numerals again", light, moved, at(22, 9, 59, ms(999)), false, 24},
      {"small dial", light, small, at(22, 10, 0, ms(500)), false, -1},
      {"small dial at the minute's end", light, small, at(22, 10, 59, ms(950)), false, -1},
  };
  std::vector<Drawn> drawn;
  const Status status = ui::run_native(options, [&](ui::CreationContext&) {
    return std::make_unique<DrawSteps>(shelf, steps, drawn);
  });
  ASSERT_TRUE(status) << status.error().chain();
  ASSERT_EQ(drawn.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string what = steps[i].what;
    EXPECT_EQ(differing_pixels(drawn[i].kept, drawn[i].fresh, what), 0) << what;
    if (steps[i].drawn_back >= 0) {
      EXPECT_EQ(drawn[i].drawn_back, steps[i].drawn_back) << what;
    }
  }
}

}  // namespace
}  // namespace kestrave
