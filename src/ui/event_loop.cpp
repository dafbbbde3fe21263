#include "ui/event_loop.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>

#include "ui/free_memory.h"
#include "ui/gui_scale.h"
#include "ui/gui_surface.h"
#include "ui/loop_step.h"
#include "ui/rasteriser_threads.h"
#include "ui/repaint_schedule.h"
#include "ui/spare_room.h"

namespace kestrave::ui {
namespace {

using Clock = RepaintSchedule::Clock;

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers keep some allocations reachable only from their own globals.
// Once glfwTerminate unloads the driver, LeakSanitizer no longer sees those
// globals and reports the blocks as leaks of an unknown module: sanitizer builds
// keep every GL driver loaded until the process ends.
void pin_gl_drivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/dri/") != std::string_view::npos ||
            name.find("libGLX_") != std::string_view::npos) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
#else
void pin_gl_drivers() {}
#endif

// The width of a window's frame on each side, in points; zero when unknown.
ScreenRect frame_size(const WindowControl& window) {
  const std::optional<ScreenRect> outer = window.outer_rect();
  if (!outer) return {};
  const ScreenRect inner = window.inner_rect();
  return {inner.left - outer->left, inner.top - outer->top, outer->right - inner.right,
          outer->bottom - inner.bottom};
}

// The primary monitor's refresh period; 60 Hz when it is not known.
RepaintSchedule::Clock::duration refresh_period() {
  int hz = 60;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        mode != nullptr && mode->refreshRate > 0) {
      hz = mode->refreshRate;
    }
  }
  return std::chrono::duration_cast<RepaintSchedule::Clock::duration>(std::chrono::seconds(1)) / hz;
}

class Glfw {
 public:
  Glfw() {
    install_glfw_error_callback();
    rasterise_on_drawing_thread();
    ok_ = glfwInit() == GLFW_TRUE;
  }
  ~Glfw() {
    if (ok_) glfwTerminate();
  }
  Glfw(const Glfw&) = delete;
  Glfw& operator=(const Glfw&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class Secondary final : public SecondaryFrame {
 public:
  explicit Secondary(std::unique_ptr<GuiSurface> surface) : surface_(std::move(surface)) {}
  WindowControl& window() override { return *surface_; }
  bool close_requested() const override { return surface_->close_requested(); }
  float scale() const override { return surface_->scale(); }
  GuiSurface& surface() { return *surface_; }
  bool shown = false;

 private:
  std::unique_ptr<GuiSurface> surface_;
};

class Loop final : public Frame {
 public:
  explicit Loop(const WindowOptions& options) : options_(options) {}

  Status run(const AppCreator& create);

  const WindowKeys& keys() const override { return keys_; }
  WindowControl& main_window() override { return *main_; }
  float scale() const override { return main_->scale(); }
  void request_repaint() override { schedule_.request_now(Clock::now()); }
  void request_repaint_after(Duration delay) override {
    schedule_.request_after(delay, Clock::now());
  }
  void show_secondary_window(std::string_view id, const SecondaryWindowSpec& spec,
                             const DrawSecondary& draw) override;
  WindowControl* secondary_window(std::string_view id) override;

 private:
  GuiSurface::Hooks hooks(KeyQueue* keys, bool hold_close) {
    // The main window is the one whose keys are read.
    return {[this] { schedule_.note_event(); }, keys, hold_close, options_.fonts, keys != nullptr};
  }
  // Returns once a frame is due and the main window is not minimized, or it
  // should close; rests `app` meanwhile while the window is minimized.
  void wait_for_frame(App* app);
  void close_unshown_secondaries();

  const WindowOptions& options_;
  RepaintSchedule schedule_;
  KeyQueue key_queue_;
  WindowKeys keys_;
  std::unique_ptr<GuiSurface> main_;
  Clock::time_point last_rest_{};
  Clock::time_point last_memory_return_{};
  std::map<std::string, std::unique_ptr<Secondary>, std::less<>> secondaries_;
};

Status Loop::run(const AppCreator& create) {
  // The window is sized in points: pixels follow the display's content scale
  // (on X11, Xft.dpi / 96), which GLFW knows before any window exists.
  float scale = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1, sy = 1;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    if (sx > 0) scale = sx;
  }
  GuiSurface::Config config;
  config.title = options_.title;
  config.width = points_to_pixels(options_.width, scale);
  config.height = points_to_pixels(options_.height, scale);
  config.resizable = options_.resizable;
  config.decorated = options_.decorated;
  config.icon = options_.icon ? &*options_.icon : nullptr;
  config.app_id = options_.app_id;
  // The fonts are built while GLFW and the GL driver start.
  if (options_.fonts != nullptr) options_.fonts->prepare(scale, true);
  auto surface = GuiSurface::create(config, hooks(&key_queue_, false));
  if (!surface) return surface.error();
  main_ = std::move(surface).value();
  pin_gl_drivers();
  if (!main_->paced_by_display()) schedule_.set_least_interval(refresh_period());

  CreationContext context{main_->context(), main_->scale()};
  std::unique_ptr<App> app = create(context);

  schedule_.request_now(Clock::now());
  last_memory_return_ = Clock::now();
  while (!main_->should_close()) {
    wait_for_frame(app.get());
    if (main_->should_close()) break;
    schedule_.start_frame(Clock::now());
    keys_ = key_queue_.take();
    main_->begin_frame();
    if (app) app->update(*this);
    // A secondary window's drawing leaves its own contexts current.
    glfwMakeContextCurrent(main_->window());
    ImGui::SetCurrentContext(main_->context());
    main_->end_frame();
    close_unshown_secondaries();
    if (const auto now = Clock::now(); memory_return_due(last_memory_return_, now)) {
      return_free_memory();
      last_memory_return_ = now;
    }
  }

  // The window goes away at once; the application may take a moment to stop
  // its threads.
  main_->set_visible(false);
  glfwPollEvents();
  app.reset();
  secondaries_.clear();
  main_.reset();
  return {};
}

void Loop::wait_for_frame(App* app) {
  // Input first, even when the next frame is already due: a frame that takes
  // longer than the cadence must not starve the keys, the mouse and the close
  // button.
  glfwPollEvents();
  for (;;) {
    if (main_->should_close()) return;
    const auto now = Clock::now();
    const LoopStep step = next_loop_step(schedule_, main_->minimized(), last_rest_, now);
    switch (step.action) {
      case LoopStep::Action::Draw:
        return;
      case LoopStep::Action::Rest:
        last_rest_ = now;
        if (app != nullptr) app->rest();
        break;
      case LoopStep::Action::Wait:
        if (!step.wait) {
          glfwWaitEvents();
        } else {
          glfwWaitEventsTimeout(std::chrono::duration<double>(*step.wait).count());
        }
        break;
    }
  }
}

void Loop::show_secondary_window(std::string_view id, const SecondaryWindowSpec& spec,
                                 const DrawSecondary& draw) {
  auto it = secondaries_.find(id);
  if (it != secondaries_.end() && it->second->surface().closing()) return;
  // Creating or drawing a secondary window switches the GL and Dear ImGui
  // contexts; the main window's frame goes on with its own afterwards.
  struct RestoreMain {
    GuiSurface& main;
    ~RestoreMain() {
      glfwMakeContextCurrent(main.window());
      ImGui::SetCurrentContext(main.context());
    }
  } restore_main{*main_};
  const float scale = main_->scale();
  if (it == secondaries_.end()) {
    GuiSurface::Config config;
    config.title = spec.title;
    config.width = points_to_pixels(spec.width, scale);
    config.height = points_to_pixels(spec.height, scale);
    config.resizable = spec.resizable;
    config.decorated = spec.decorated;
    config.visible = !spec.start_hidden;
    if (spec.x && spec.y) {
      // GLFW places the inner area; the frame a new window will get is not
      // known before it is mapped, so take the main window's as the measure.
      const ScreenRect frame = spec.decorated ? frame_size(*main_) : ScreenRect{};
      config.x = points_to_pixels(*spec.x + frame.left, scale);
      config.y = points_to_pixels(*spec.y + frame.top, scale);
    }
    config.swap_interval = 0;  // the main window's swap keeps the pace
    // A dialog of the main window: above it, no task-bar entry, the program's
    // icon and window class.
    config.owner = main_->window();
    config.icon = options_.icon ? &*options_.icon : nullptr;
    config.app_id = options_.app_id;
    auto surface = GuiSurface::create(config, hooks(nullptr, true));
    if (!surface) return;  // a window that cannot open is left out of this frame
    it = secondaries_
             .emplace(std::string(id), std::make_unique<Secondary>(std::move(surface).value()))
             .first;
  } else if (spec.x && spec.y) {
    GuiSurface& existing = it->second->surface();
    const ScreenRect frame = frame_size(existing);
    existing.move_to_points(*spec.x + frame.left, *spec.y + frame.top);
  }
  Secondary& secondary = *it->second;
  GuiSurface& surface = secondary.surface();
  secondary.shown = true;
  if (spec.focus) surface.focus();

  // Secondary windows wear the main window's colours (the theme is set there).
  const ImGuiStyle& main_style = ImGui::GetStyle();
  ImVec4 colors[ImGuiCol_COUNT];
  std::copy(std::begin(main_style.Colors), std::end(main_style.Colors), colors);

  surface.begin_frame();
  std::copy(std::begin(colors), std::end(colors), std::begin(ImGui::GetStyle().Colors));
  draw(secondary);
  surface.clear_close_request();
  surface.end_frame();
}

WindowControl* Loop::secondary_window(std::string_view id) {
  auto it = secondaries_.find(id);
  return it == secondaries_.end() ? nullptr : &it->second->surface();
}

void Loop::close_unshown_secondaries() {
  for (auto it = secondaries_.begin(); it != secondaries_.end();) {
    if (!it->second->shown || it->second->surface().closing()) {
      it = secondaries_.erase(it);
      schedule_.note_event();  // the main window may need to redraw what was behind
    } else {
      it->second->shown = false;
      ++it;
    }
  }
  glfwMakeContextCurrent(main_->window());
  ImGui::SetCurrentContext(main_->context());
}

}  // namespace

Status run_native(const WindowOptions& options, const AppCreator& create) {
  Glfw glfw;
  if (!glfw.ok()) return Error("cannot start the window system", Error(last_glfw_error()));
  Loop loop(options);
  return loop.run(create);
}

}  // namespace kestrave::ui
