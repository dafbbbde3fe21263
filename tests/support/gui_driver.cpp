/*
 * Plays a user in front of an ImGui window without a display. draw() runs one frame and replaces
 * `runs` and `shapes` with what it showed; the lookups search those, and the mouse methods turn
 * the positions found into input for later frames. Pointers returned by the lookups point into
 * `runs`, so they last only until the next draw().
 */
#include "support/gui_driver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace kestrave::testing {

std::unique_ptr<harness::ImGuiHarness> make_harness(const harness::ImGuiHarness::Options& options,
                                                    std::vector<std::string> user_texts) {
  auto h = harness::ImGuiHarness::create(options, std::move(user_texts));
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
  // result; callers must check for null.
  EXPECT_TRUE(h.ok()) << h.error().chain();
  return h.ok() ? std::move(h).value() : nullptr;
}

// The body is kept by value but the harness by reference, so the harness must outlive the driver.
GuiDriver::GuiDriver(harness::ImGuiHarness& h, std::function<void()> body)
    : h_(h),
      frame_([&h, body = std::move(body)]() -> const ImDrawData& { return h.frame(body); }) {}

GuiDriver::GuiDriver(harness::ImGuiHarness& h, OwnContext window)
    : h_(h), frame_(std::move(window.frame)) {}

const ImDrawData& GuiDriver::draw() {
  const ImDrawData& data = frame_();
  runs = harness::read_text(data, h_.atlas());
  shapes = harness::read_shapes(data);
  return data;
}

void GuiDriver::settle() {
  for (int i = 0; i < 3; ++i) draw();
}

const harness::TextRun* GuiDriver::find(std::string_view text, std::string_view row) const {
  // NaN stands for "any row".
  float row_y = NAN;
  if (!row.empty()) {
    const harness::TextRun* r = find(row);
    if (r == nullptr) return nullptr;
    row_y = r->min.y;
  }
  for (const harness::TextRun& r : runs) {
    // Tops less than a pixel apart count as one line: 100.0 and 100.6 match, 100.0 and 101.0 do
    // not.
    if (r.text == text && (std::isnan(row_y) || std::fabs(r.min.y - row_y) < 1.0f)) return &r;
  }
  return nullptr;
}

const harness::TextRun* GuiDriver::run_containing(std::string_view text) const {
  for (const harness::TextRun& r : runs) {
    if (r.text.find(text) != std::string::npos) return &r;
  }
  return nullptr;
}

std::optional<ImVec2> GuiDriver::centre_of(std::string_view text) const {
  const harness::TextRun* r = run_containing(text);
  if (r == nullptr) return std::nullopt;
  const std::size_t at = r->text.find(text);
  const auto width = [&](std::string_view s) {
    return r->font->CalcTextSizeA(r->size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
  };
  // The text before the match is measured in the run's own font and size. With the run starting at
  // 10, 30 pixels before the match and a match 20 wide, x is 10 + 30 + 10 = 50.
  const float x = r->min.x + width(std::string_view(r->text).substr(0, at)) + width(text) / 2;
  return ImVec2(x, (r->min.y + r->max.y) / 2);
}

ImGuiIO& GuiDriver::io() const {
  // Selected on each call, since drawing may have left another context current.
  ImGui::SetCurrentContext(h_.context());
  return ImGui::GetIO();
}

void GuiDriver::mouse(ImVec2 pos, bool down) {
  ImGuiIO& in = io();
  in.MousePos = pos;
  in.MouseDown[0] = down;
}

void GuiDriver::mouse_away() {
  // ImGui's own value for "no mouse".
  mouse(ImVec2(-FLT_MAX, -FLT_MAX));
}

void GuiDriver::click_at(ImVec2 pos, std::optional<ImVec2> release_at) {
  // ImGui takes in the mouse state when a frame starts and finds presses and releases by comparing
  // frames, so hover, press, move and release each need their own. Setting two of them before one
  // draw() would lose the first.
  mouse(pos);
  draw();
  mouse(pos, true);
  draw();
  if (release_at) {
    mouse(*release_at, true);
    draw();
  }
  mouse(release_at.value_or(pos));
  draw();
  mouse_away();
}

void GuiDriver::click(std::string_view text, std::string_view row) {
  settle();
  std::optional<ImVec2> at = centre_of(text);
  if (!row.empty()) {
    const harness::TextRun* r = find(text, row);
    at = r != nullptr ? std::optional(r->centre()) : std::nullopt;
  }
  // A failure returns from click() only; the caller carries on, so choose() still tries its second
  // click.
  ASSERT_TRUE(at) << "no \"" << text << "\" shown" << (row.empty() ? "" : " in its row");
  click_at(*at);
  draw();
}

void GuiDriver::choose(std::string_view current, std::string_view choice) {
  click(current);
  // The pop-up lists every choice below the box.
  click(choice);
}

}  // namespace kestrave::testing
