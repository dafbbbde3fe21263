/*
 * Stands in for the window system behind ui::Frame, recording what the code under test asks for
 * instead of doing it. A test sets the inputs (keys, scale, a secondary window's close button),
 * hands the frame to the code that draws, then reads back the command lists and the repaint
 * fields. Nothing here resets between passes, so a test that draws more than once clears what it
 * wants to count afresh.
 */
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/frame.h"

namespace kestrave::testing {

// A window that records the commands it receives, in order.
class RecordingWindow : public ui::WindowControl {
 public:
  std::vector<std::string> commands;

  void restore() override { commands.push_back("restore"); }
  // The new level is stored as well as recorded, so code that reads level() back sees its own
  // change. Every level but AlwaysOnTop is recorded as "level normal".
  void set_level(ui::WindowLevel level) override {
    level_ = level;
    commands.push_back(level == ui::WindowLevel::AlwaysOnTop ? "level always-on-top"
                                                             : "level normal");
  }
  void set_decorated(bool decorated) override {
    decorated_ = decorated;
    commands.push_back(decorated ? "decorations on" : "decorations off");
  }
  void set_visible(bool visible) override {
    visible_ = visible;
    commands.push_back(visible ? "visible" : "hidden");
  }
  void focus() override { commands.push_back("focus"); }
  void close() override { commands.push_back("close"); }
  ui::WindowLevel level() const override { return level_; }
  bool decorated() const override { return decorated_; }
  bool visible() const override { return visible_; }
  // Constant, as is the outer rectangle: no command changes either.
  ui::ScreenRect inner_rect() const override { return {100, 100, 1300, 900}; }
  std::optional<ui::ScreenRect> outer_rect() const override {
    return ui::ScreenRect{99, 70, 1301, 901};
  }

 private:
  ui::WindowLevel level_ = ui::WindowLevel::Normal;
  bool decorated_ = true;
  bool visible_ = true;
};

// A frame without a window system: keys are set by the test, commands and
// repaint requests are recorded. Secondary windows run their drawing at once.
class FakeFrame : public ui::Frame {
 public:
  ui::WindowKeys pressed;
  RecordingWindow main;
  float gui_scale = 1;
  bool repaint_now = false;
  std::optional<Duration> repaint_after;  // the shortest delay asked for

  const ui::WindowKeys& keys() const override { return pressed; }
  ui::WindowControl& main_window() override { return main; }
  float scale() const override { return gui_scale; }
  void request_repaint() override { repaint_now = true; }
  void request_repaint_after(Duration delay) override {
    // The first request fills the empty optional and later ones can only lower it: 500 ms, then
    // 200 ms, then 300 ms leaves 200 ms.
    if (!repaint_after || delay < *repaint_after) repaint_after = delay;
  }
  void show_secondary_window(std::string_view id, const ui::SecondaryWindowSpec& spec,
                             const DrawSecondary& draw) override {
    // Created on the first show and reused after, so recorded commands and a pressed close button
    // last from frame to frame, while the spec is replaced each time. Map entries keep their
    // address, so `s` stays valid even if `draw` shows another window.
    Secondary& s = secondaries[std::string(id)];
    s.spec = spec;
    draw(s);
  }
  ui::WindowControl* secondary_window(std::string_view id) override {
    // The lookup tells whether a window was ever shown, not whether it was shown in the latest
    // pass, as entries are never removed here.
    auto it = secondaries.find(std::string(id));
    return it == secondaries.end() ? nullptr : &it->second.window_;
  }

  struct Secondary : ui::SecondaryFrame {
    ui::SecondaryWindowSpec spec;
    RecordingWindow window_;
    bool close_button = false;
    ui::WindowControl& window() override { return window_; }
    bool close_requested() const override { return close_button; }
    float scale() const override { return 1; }
  };
  std::map<std::string, Secondary> secondaries;
};

}  // namespace kestrave::testing
