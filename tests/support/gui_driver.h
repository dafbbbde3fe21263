#pragma once

// Drives a page or window in headless frames as a person would: draws frames,
// reads the text and shapes they show, and clicks on them.

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/draw_reader.h"
#include "support/imgui_harness.h"

namespace kestrave::testing {

// A headless context with the program's fonts; null, with the test failed, when
// the fonts cannot be built.
std::unique_ptr<harness::ImGuiHarness> make_harness(
    const harness::ImGuiHarness::Options& options = {}, std::vector<std::string> user_texts = {});

class GuiDriver {
 public:
  // Draws `body` in frames of `h`.
  GuiDriver(harness::ImGuiHarness& h, std::function<void()> body);
  // For a window drawn in a context of its own inside another one's frame:
  // `frame` draws one frame and returns what the window under test drew; the
  // mouse acts in `h`'s context and text is read with `h`'s atlas.
  struct OwnContext {
    std::function<const ImDrawData&()> frame;
  };
  GuiDriver(harness::ImGuiHarness& h, OwnContext window);

  // One frame; keeps its text and shapes.
  const ImDrawData& draw();
  // A few frames: auto-sized windows, panels and pop-ups settle after their first.
  void settle();

  // The run that reads exactly `text`; with `row`, the one on the line of the run
  // that reads `row`.
  const harness::TextRun* find(std::string_view text, std::string_view row = {}) const;
  // The first run with `text` in it (texts on one line in one colour read as one run).
  const harness::TextRun* run_containing(std::string_view text) const;
  bool shows(std::string_view text) const { return run_containing(text) != nullptr; }
  // Where `text` is drawn, even inside a longer run.
  std::optional<ImVec2> centre_of(std::string_view text) const;

  ImGuiIO& io() const;
  void mouse(ImVec2 pos, bool down = false);
  // Takes the mouse off every window.
  void mouse_away();
  // Hovers, presses and releases at `pos` (released at `release_at` when given,
  // a drag), a frame each, then takes the mouse away.
  void click_at(ImVec2 pos, std::optional<ImVec2> release_at = std::nullopt);
  // Clicks the text `text` as the settled frames show it (with `row`, the run that
  // reads `text` on the line of `row`), then draws a frame after.
  void click(std::string_view text, std::string_view row = {});
  // Opens the combo box showing `current` and picks `choice` in its pop-up.
  void choose(std::string_view current, std::string_view choice);

  std::vector<harness::TextRun> runs;
  std::vector<harness::Shape> shapes;

 private:
  harness::ImGuiHarness& h_;
  std::function<const ImDrawData&()> frame_;
};

// Colours of a style, equal to the last bit (a copied style, not a recomputed one).
inline bool same(ImVec4 a, ImVec4 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace kestrave::testing
