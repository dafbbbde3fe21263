// The window shell on a real X server (run through tests/support/run_with_x11.py):
// a scripted application drives the event loop frame by frame and records what it
// sees; the checks run after the loop has returned.
#include "ui/event_loop.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui_scale.h"

namespace kestrave::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* OPTIONS = "options";
constexpr const char* OPTIONS_TITLE = "Kestrave shell test options";

int sh(const std::string& command) {
  return std::system(command.c_str());
}

struct Record {
  bool created_with_context = false;
  bool no_ini_file = false;
  bool secondary_has_own_context = false;
  bool secondary_has_own_atlas = false;
  bool secondary_closed_by_button = false;
  bool secondary_gone_after_close = false;
  bool main_alive_after_secondary_close = false;
  bool escape_seen = false;
  bool ctrl_h_seen = false;
  bool h_alone_seen_as_ctrl_h = false;
  int paced_frames = -1;  // frames drawn in 1 s at one request per 50 ms
  bool level_kept = false;
  std::optional<ScreenRect> options_outer;  // last seen, while it was open
  bool destroyed_before_window = false;
};

class ScriptedApp : public App {
 public:
  ScriptedApp(CreationContext& context, Record& record) : record_(record) {
    main_context_ = context.imgui;
    record_.created_with_context = context.imgui != nullptr &&
                                   ImGui::GetCurrentContext() == context.imgui &&
                                   glfwGetCurrentContext() != nullptr && context.scale > 0;
    record_.no_ini_file = ImGui::GetIO().IniFilename == nullptr;
  }
  ~ScriptedApp() override {
    // The window and its GL context outlive the application.
    record_.destroyed_before_window = glfwGetCurrentContext() != nullptr;
  }

  void update(Frame& frame) override {
    ImGui::Begin("Shell test");
    ImGui::Text("step %d", step_);
    ImGui::End();
    const auto now = Clock::now();
    if (now - started_ > 40s) {  // give up rather than hang
      frame.main_window().close();
      return;
    }
    switch (step_) {
      case 0:  // open the secondary window, hidden until placed, then shown
        show_options(frame, true);
        step_ = 1;
        frame.request_repaint_after(300ms);
        break;
      case 1:  // its close button (the window manager's close) reaches only it
        show_options(frame, false);
        if (!asked_close_) {
          asked_close_ = true;
          sh(std::string("wmctrl -c '") + OPTIONS_TITLE + "'");
        }
        frame.request_repaint_after(20ms);
        if (record_.secondary_closed_by_button) step_ = 2;
        break;
      case 2:
        record_.secondary_gone_after_close = frame.secondary_window(OPTIONS) == nullptr;
        record_.main_alive_after_secondary_close = true;
        // A press and its release both between two frames: only the queue keeps it.
        sh("xdotool search --classname '^kestrave-shell-test$' windowactivate --sync "
           "key --clearmodifiers Escape h ctrl+h >/dev/null 2>&1");
        step_ = 3;
        key_deadline_ = now + 5s;
        frame.request_repaint_after(20ms);
        break;
      case 3:
        record_.escape_seen |= frame.keys().escape;
        record_.ctrl_h_seen |= frame.keys().ctrl_h;
        if ((record_.escape_seen && record_.ctrl_h_seen) || now > key_deadline_) {
          step_ = 4;
          frames_ = 0;
          pacing_start_ = now;
        }
        frame.request_repaint_after(50ms);
        break;
      case 4:  // one frame per request and no more
        ++frames_;
        if (now - pacing_start_ >= 1s) {
          record_.paced_frames = frames_;
          step_ = 5;
          frame.request_repaint();
        } else {
          frame.request_repaint_after(50ms);
        }
        break;
      case 5:
        frame.main_window().set_level(WindowLevel::AlwaysOnTop);
        frame.main_window().set_decorated(false);
        record_.level_kept = frame.main_window().level() == WindowLevel::AlwaysOnTop &&
                             !frame.main_window().decorated();
        frame.main_window().close();
        break;
    }
  }

 private:
  void show_options(Frame& frame, bool first) {
    SecondaryWindowSpec spec;
    spec.title = OPTIONS_TITLE;
    spec.width = 300;
    spec.height = 200;
    spec.start_hidden = first;
    spec.focus = first;
    if (first) {
      spec.x = 50;
      spec.y = 60;
    }
    ImFontAtlas* main_atlas = ImGui::GetIO().Fonts;
    frame.show_secondary_window(OPTIONS, spec, [&](SecondaryFrame& secondary) {
      record_.secondary_has_own_context = ImGui::GetCurrentContext() != main_context_;
      record_.secondary_has_own_atlas = ImGui::GetIO().Fonts != main_atlas;
      if (first) {
        secondary.window().set_visible(true);
        secondary.window().focus();
      }
      options_outer_seen(secondary);
      if (secondary.close_requested()) {
        record_.secondary_closed_by_button = true;
        secondary.window().close();
      }
      ImGui::Begin("Inside");
      ImGui::Checkbox("On Top", &checkbox_);
      ImGui::End();
    });
  }

  void options_outer_seen(SecondaryFrame& secondary) {
    if (auto outer = secondary.window().outer_rect()) record_.options_outer = outer;
  }

  Record& record_;
  ImGuiContext* main_context_ = nullptr;
  int step_ = 0;
  bool asked_close_ = false;
  bool checkbox_ = false;
  int frames_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point pacing_start_;
  Clock::time_point key_deadline_;
};

TEST(EventLoop, RunsTheScriptedApplicationOnARealWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  Record record;
  WindowOptions options;
  options.title = "Kestrave shell test";
  options.width = 640;
  options.height = 400;
  options.app_id = "kestrave-shell-test";
  const Status status = run_native(options, [&](CreationContext& context) {
    return std::make_unique<ScriptedApp>(context, record);
  });
  ASSERT_TRUE(status.ok()) << status.error().chain();
  EXPECT_TRUE(record.created_with_context);
  EXPECT_TRUE(record.no_ini_file);
  EXPECT_TRUE(record.secondary_has_own_context);
  EXPECT_TRUE(record.secondary_has_own_atlas);
  EXPECT_TRUE(record.secondary_closed_by_button);
  EXPECT_TRUE(record.secondary_gone_after_close);
  // Placed by its outer top-left corner (title bar included), in points.
  ASSERT_TRUE(record.options_outer.has_value());
  EXPECT_NEAR(record.options_outer->left, 50, 1);
  EXPECT_NEAR(record.options_outer->top, 60, 1);
  EXPECT_NEAR(record.options_outer->right - record.options_outer->left, 300, 20);
  EXPECT_TRUE(record.main_alive_after_secondary_close);
  EXPECT_TRUE(record.escape_seen);
  EXPECT_TRUE(record.ctrl_h_seen);
  // 20 requests in a second; a loop that spun or ignored requests would be far
  // off. Generous bounds for a loaded machine.
  std::printf("frames in 1 s at 50 ms: %d\n", record.paced_frames);
  EXPECT_GE(record.paced_frames, 5);
  EXPECT_LE(record.paced_frames, 24);
  EXPECT_TRUE(record.level_kept);
  EXPECT_TRUE(record.destroyed_before_window);
}

// Run with Xft.dpi 144 as well: KESTRAVE_EXPECT_SCALE says which scale to expect.
TEST(EventLoop, WindowStyleAndFontsFollowTheContentScale) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  const char* expected_text = std::getenv("KESTRAVE_EXPECT_SCALE");
  const float expected = expected_text != nullptr ? std::strtof(expected_text, nullptr) : 1.0f;

  struct Seen {
    float scale = 0;
    int width = 0, height = 0;
    float padding = 0, font_size = 0;
    std::vector<float> font_scales;
    bool main_atlas = false;
    int released = 0;
  } seen;
  class Probe : public App {
   public:
    explicit Probe(Seen& s) : s_(s) {}
    void update(Frame& frame) override {
      s_.scale = frame.scale();
      glfwGetWindowSize(glfwGetCurrentContext(), &s_.width, &s_.height);
      s_.padding = ImGui::GetStyle().WindowPadding.x;
      s_.font_size = ImGui::GetFontSize();
      frame.main_window().close();
    }

   private:
    Seen& s_;
  };
  WindowOptions options;
  options.title = "Kestrave scale test";
  options.width = 640;
  options.height = 400;
  struct Fonts : FontProvider {
    explicit Fonts(Seen& seen) : s(seen) {}
    void build(ImFontAtlas& atlas, float scale, bool main_window) override {
      s.font_scales.push_back(scale);
      s.main_atlas = main_window;
      ImFontConfig config;
      config.SizePixels = 15 * scale;
      atlas.AddFontDefault(&config);
    }
    void release(const ImFontAtlas&) override { ++s.released; }
    Seen& s;
  } fonts(seen);
  options.fonts = &fonts;
  const Status status = run_native(options, [&](CreationContext& context) {
    EXPECT_FLOAT_EQ(context.scale, expected);
    return std::make_unique<Probe>(seen);
  });
  ASSERT_TRUE(status.ok()) << status.error().chain();
  EXPECT_FLOAT_EQ(seen.scale, expected);
  EXPECT_EQ(seen.width, points_to_pixels(640, expected));
  EXPECT_EQ(seen.height, points_to_pixels(400, expected));
  EXPECT_FLOAT_EQ(seen.padding, ImGuiStyle().WindowPadding.x * expected);
  EXPECT_FLOAT_EQ(seen.font_size, 15 * expected);
  EXPECT_EQ(seen.font_scales, std::vector<float>{expected});
  EXPECT_TRUE(seen.main_atlas);
  EXPECT_EQ(seen.released, 1) << "the main window's atlas is released when it closes";
}

// Run with Xft.dpi 144 as well (KESTRAVE_EXPECT_SCALE).
TEST(EventLoop, AnAtlasBuiltAheadForTheContentScaleServesTheMainWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  const char* expected_text = std::getenv("KESTRAVE_EXPECT_SCALE");
  const float expected = expected_text != nullptr ? std::strtof(expected_text, nullptr) : 1.0f;

  struct Seen {
    std::vector<float> prepared, taken, built;
    const ImFontAtlas* ahead = nullptr;
    const ImFontAtlas* drawn_with = nullptr;
    float font_size = 0;
    int released = 0;
  } seen;
  struct Fonts : FontProvider {
    explicit Fonts(Seen& seen) : s(seen) {}
    void build(ImFontAtlas&, float scale, bool) override { s.built.push_back(scale); }
    void release(const ImFontAtlas& atlas) override { s.released += &atlas == s.ahead ? 1 : 0; }
    void prepare(float scale, bool main_window) override {
      s.prepared.push_back(scale);
      if (!main_window) return;
      ahead = std::make_unique<ImFontAtlas>();
      ImFontConfig config;
      config.SizePixels = 15 * scale;
      ahead->AddFontDefault(&config);
      ahead->Build();
      ahead_scale = scale;
      s.ahead = ahead.get();
    }
    std::unique_ptr<ImFontAtlas> take_prepared(float scale, bool main_window) override {
      s.taken.push_back(scale);
      if (!main_window || scale != ahead_scale) return nullptr;
      return std::move(ahead);
    }
    Seen& s;
    std::unique_ptr<ImFontAtlas> ahead;
    float ahead_scale = 0;
  } fonts(seen);
  class Probe : public App {
   public:
    explicit Probe(Seen& s) : s_(s) {}
    void update(Frame& frame) override {
      s_.drawn_with = ImGui::GetIO().Fonts;
      s_.font_size = ImGui::GetFontSize();
      ImGui::Begin("Ahead");
      ImGui::TextUnformatted("10:08:42");
      ImGui::End();
      if (++frames_ == 3) {
        frame.main_window().close();
      } else {
        frame.request_repaint();
      }
    }

   private:
    Seen& s_;
    int frames_ = 0;
  };
  WindowOptions options;
  options.title = "Kestrave atlas ahead test";
  options.width = 640;
  options.height = 400;
  options.fonts = &fonts;
  const Status status =
      run_native(options, [&](CreationContext&) { return std::make_unique<Probe>(seen); });
  ASSERT_TRUE(status.ok()) << status.error().chain();
  EXPECT_EQ(seen.prepared, std::vector<float>{expected});
  EXPECT_EQ(seen.taken, std::vector<float>{expected});
  EXPECT_TRUE(seen.built.empty()) << "the atlas built ahead is not built again";
  EXPECT_EQ(seen.drawn_with, seen.ahead);
  EXPECT_FLOAT_EQ(seen.font_size, 15 * expected);
  EXPECT_EQ(seen.released, 1) << "released when the window closes";
}

// Frames take the window's size and the pointer from the window's events, not
// from queries: each change made from outside shows in the frames that follow.
TEST(EventLoop, FramesFollowTheWindowsSizeAndThePointer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  struct Seen {
    bool pointer_inside = false;  // at the position it was moved to
    bool hovered = false;         // over the button there
    bool resized = false;
    bool pointer_gone = false;  // once it left, nothing is hovered
  } seen;
  class Probe : public App {
   public:
    explicit Probe(Seen& s) : s_(s) {}
    void update(Frame& frame) override {
      const ImGuiIO& io = ImGui::GetIO();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("Pointer", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetCursorScreenPos(ImVec2(40, 40));
      ImGui::Button("Target", ImVec2(120, 40));
      const bool hovered = ImGui::IsItemHovered();
      ImGui::End();
      const auto now = Clock::now();
      if (now - started_ > 20s) {  // give up rather than hang
        frame.main_window().close();
        return;
      }
      const char* window = "$(xdotool search --classname '^kestrave-input-test$' | head -1)";
      switch (step_) {
        case 0:
          sh(std::string("xdotool mousemove --window ") + window + " 100 60");
          step_ = 1;
          break;
        case 1:
          if (io.MousePos.x == 100 && io.MousePos.y == 60) {
            s_.pointer_inside = true;
            s_.hovered = hovered;
            sh(std::string("xdotool windowsize ") + window + " 500 300");
            step_ = 2;
          }
          break;
        case 2:
          if (io.DisplaySize.x == 500 && io.DisplaySize.y == 300 &&
              io.DisplayFramebufferScale.x == 1 && io.DisplayFramebufferScale.y == 1) {
            s_.resized = true;
            sh("xdotool mousemove 1900 1500");
            step_ = 3;
          }
          break;
        case 3:
          if (!ImGui::IsMousePosValid() && !hovered) {
            s_.pointer_gone = true;
            frame.main_window().close();
            return;
          }
          break;
      }
      frame.request_repaint_after(20ms);
    }

   private:
    Seen& s_;
    int step_ = 0;
    Clock::time_point started_ = Clock::now();
  };
  WindowOptions options;
  options.title = "Kestrave input test";
  options.width = 640;
  options.height = 400;
  options.app_id = "kestrave-input-test";
  const Status status =
      run_native(options, [&](CreationContext&) { return std::make_unique<Probe>(seen); });
  ASSERT_TRUE(status.ok()) << status.error().chain();
  EXPECT_TRUE(seen.pointer_inside);
  EXPECT_TRUE(seen.hovered);
  EXPECT_TRUE(seen.resized);
  EXPECT_TRUE(seen.pointer_gone);
}

TEST(EventLoop, WithoutADisplayTheWindowSystemFailsAsAnError) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  bool created = false;
  const Status status = run_native(WindowOptions{}, [&](CreationContext&) {
    created = true;
    return std::unique_ptr<App>();
  });
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(created);
  EXPECT_NE(status.error().chain().find("window system"), std::string::npos)
      << status.error().chain();
}

}  // namespace
}  // namespace kestrave::ui
