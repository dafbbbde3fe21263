#pragma once

// Drives the clock page in a headless ImGui context: draws frames, reads what
// they show and clicks on it.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invert/display_flags.h"
#include "support/draw_reader.h"
#include "support/fake_frame.h"
#include "support/imgui_harness.h"
#include "ui/panels.h"

namespace kestrave::testing {

// Draws the page in a headless ImGui context and drives it with the mouse.
class PageDriver {
 public:
  explicit PageDriver(harness::ImGuiHarness& h) : h_(h) {}
  virtual ~PageDriver() = default;

  // One frame of the page; keeps its text and shapes.
  const ImDrawData& draw() {
    frame.repaint_now = false;
    frame.repaint_after.reset();
    const ImDrawData& data = h_.frame([&] {
      ui::PanelLayout layout;
      show(layout);
    });
    runs = harness::read_text(data, h_.atlas());
    shapes = harness::read_shapes(data);
    return data;
  }
  // A few frames: auto-sized panels and popups settle after their first.
  void settle() {
    for (int i = 0; i < 3; ++i) draw();
  }

  const harness::TextRun* run_containing(std::string_view text) const {
    for (const harness::TextRun& r : runs) {
      if (r.text.find(text) != std::string::npos) return &r;
    }
    return nullptr;
  }
  bool shows(std::string_view text) const { return run_containing(text) != nullptr; }
  // Where `text` is drawn, even inside a longer run.
  std::optional<ImVec2> centre_of(std::string_view text) const {
    const harness::TextRun* r = run_containing(text);
    if (r == nullptr) return std::nullopt;
    const std::size_t at = r->text.find(text);
    const auto width = [&](std::string_view s) {
      return r->font->CalcTextSizeA(r->size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };
    const float x = r->min.x + width(std::string_view(r->text).substr(0, at)) + width(text) / 2;
    return ImVec2(x, (r->min.y + r->max.y) / 2);
  }

  void mouse(ImVec2 pos, bool down) {
    ImGui::SetCurrentContext(h_.context());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = down;
  }
  void click_at(ImVec2 pos) {
    mouse(pos, false);
    draw();
    mouse(pos, true);
    draw();
    mouse(pos, false);
    draw();
  }
  // Clicks the text `text`, then lets the page draw a frame after it.
  void click(std::string_view text) {
    draw();
    const std::optional<ImVec2> at = centre_of(text);
    ASSERT_TRUE(at) << "no \"" << text << "\" on the page";
    click_at(*at);
    draw();
  }
  // Opens the combo box showing `current` and picks `choice` in its pop-up.
  void choose(std::string_view current, std::string_view choice) {
    click(current);
    // The pop-up lists every choice below the box.
    click(choice);
  }

  FakeFrame frame;
  DisplayFlags flags;
  std::vector<harness::TextRun> runs;
  std::vector<harness::Shape> shapes;

 protected:
  virtual void show(ui::PanelLayout& layout) = 0;
  harness::ImGuiHarness& h_;
};

}  // namespace kestrave::testing
