#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error/error.h"
#include "fonts/font_set.h"

namespace kestrave::harness {

// An ImGui context with no window and no renderer: display size set, the
// program's fonts built for a display scale, no ini file. Frames are built on the
// CPU exactly as in the program, so tests can read the draw lists they leave.
class ImGuiHarness {
 public:
  struct Options {
    ImVec2 display_size = {1200.0f, 800.0f};
    // Pixels per logical point.
    float scale = 1.0f;
    // False turns off ImGui's anti-aliasing fringes: every line segment is then a
    // lone quad, easy to find and measure.
    bool anti_aliased = true;
  };

  static Result<std::unique_ptr<ImGuiHarness>> create(const Options& options);
  // The same with server labels and hosts given to the fonts, as the program does.
  static Result<std::unique_ptr<ImGuiHarness>> create(const Options& options,
                                                      std::vector<std::string> user_texts);
  static Result<std::unique_ptr<ImGuiHarness>> create() { return create(Options{}); }
  ~ImGuiHarness();
  ImGuiHarness(const ImGuiHarness&) = delete;
  ImGuiHarness& operator=(const ImGuiHarness&) = delete;

  const FontSet& fonts() const { return *fonts_; }
  const ImFontAtlas& atlas() const;
  ImGuiContext* context() const { return context_; }
  ImVec2 display_size() const { return options_.display_size; }

  // Runs one frame: NewFrame, `body`, Render. The draw data stays valid until the
  // next frame. As in the program, a new window that sizes itself to its contents
  // draws nothing in its first frame.
  const ImDrawData& frame(const std::function<void()>& body);
  // One frame with a borderless, transparent window over the whole display;
  // `body` draws into that window's draw list.
  const ImDrawData& canvas_frame(const std::function<void(ImDrawList&)>& body);

  // The atlas as RGBA bytes (what a renderer would upload), for rasterising.
  const unsigned char* atlas_rgba(int* width, int* height) const;

 private:
  explicit ImGuiHarness(const Options& options) : options_(options) {}

  Options options_;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<FontSet> fonts_;
};

}  // namespace kestrave::harness
