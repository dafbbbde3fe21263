#include "main/clock_app.h"

#include <imgui.h>

#include "compare/server_comparison.h"
#include "compare_page/comparison_page.h"
#include "fonts/font_set.h"
#include "invert/invert_frame.h"
#include "main/about_window.h"
#include "main/menu_bar.h"
#include "main/options_window.h"
#include "text/program_texts.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace kestrave {
namespace {

std::unique_ptr<ServerComparison> comparison_from_settings(Runtime& runtime) {
  // Why the settings file cannot be read shows nowhere but in the missing page.
  Result<std::unique_ptr<ServerComparison>> made = ServerComparison::create(runtime);
  return made ? std::move(made).value() : nullptr;
}

}  // namespace

ClockApp::ClockApp(ui::CreationContext& context, ClockAppParts parts)
    : fonts_(std::move(parts.fonts)) {
  if (context.imgui != nullptr) {
    ImGui::SetCurrentContext(context.imgui);
    apply_theme(ImGui::GetStyle(), flags_.menu_white, flags_.inverted);
  }
  flags_.menu_visible = true;

  // Without a run time the clock queries on its own thread and there is no
  // comparison page.
  if (Result<std::unique_ptr<Runtime>> runtime = parts.make_runtime()) {
    runtime_ = std::move(runtime).value();
  }
  const bool performance_max = parts.load_performance_level() == PerformanceLevel::Max;
  clock_ = std::make_unique<MilliClock>(runtime_.get(), std::move(parts.clock));
  clock_->performance_max = performance_max;
  if (runtime_ != nullptr) {
    compare_ = parts.make_comparison ? parts.make_comparison(*runtime_)
                                     : comparison_from_settings(*runtime_);
    if (compare_ != nullptr) {
      compare_page_ = std::make_unique<ComparisonPage>(*compare_);
      compare_page_->performance_max = performance_max;
    }
  }
}

ClockApp::~ClockApp() {
  clock_.reset();
  compare_page_.reset();
  compare_.reset();
  runtime_.reset();
}

void ClockApp::update(ui::Frame& frame) {
  // Whichever page is shown, so that results never pile up in the channel.
  if (compare_ != nullptr) compare_->apply_pending_results();

  // Both keys in one frame: Ctrl+H is applied last and wins.
  const ui::WindowKeys& keys = frame.keys();
  if (keys.escape) show_normal_window(frame);
  if (keys.ctrl_h) show_bare_clock(frame);

  const float scale = frame.scale();
  ui::PanelLayout layout;
  float menu_button_bottom = 0.0f;
  if (flags_.menu_visible) {
    draw_menu_bar(
        layout, scale,
        {show_compare_, flags_.menu_visible, show_about_, options_open_, options_first_frame_});
  } else {
    menu_button_bottom = draw_show_menu_button(flags_.menu_visible, scale);
  }

  if (show_about_) show_about_window(show_about_, layout, scale, menu_button_bottom);

  if (options_open_) {
    const bool closed = show_options_window(frame, options_first_frame_,
                                            {always_on_top_, frameless_, schedule_, flags_});
    options_first_frame_ = false;
    if (closed) options_open_ = false;
  }

  show_page(frame, layout);

  schedule_.step(frame, flags_);
  if (schedule_.transition_start) draw_invert_fade(schedule_);
}

void ClockApp::rest() {
  if (compare_ != nullptr) compare_->apply_pending_results();
}

void ClockApp::show_page(ui::Frame& frame, ui::PanelLayout& layout) {
  const FontSet* fonts = fonts_ ? fonts_() : nullptr;
  if (!show_compare_) {
    if (fonts != nullptr) clock_->show(frame, layout, flags_, *fonts);
    return;
  }
  if (compare_page_ != nullptr) {
    compare_page_->show(frame, layout, flags_, fonts != nullptr ? fonts->monospace() : nullptr,
                        fonts != nullptr ? fonts->heading() : nullptr);
    return;
  }
  layout.begin_central_panel("##veltrane-missing");
  ImGui::TextUnformatted(texts::COMPARISON_FAILED);
  layout.end_central_panel();
}

void ClockApp::show_normal_window(ui::Frame& frame) {
  always_on_top_ = false;
  frameless_ = false;
  ui::WindowControl& window = frame.main_window();
  window.restore();
  window.set_level(ui::WindowLevel::Normal);
  window.set_decorated(true);
  window.focus();
  flags_.menu_visible = true;
  close_options(frame);
}

void ClockApp::show_bare_clock(ui::Frame& frame) {
  always_on_top_ = true;
  frameless_ = true;
  ui::WindowControl& window = frame.main_window();
  window.set_level(ui::WindowLevel::AlwaysOnTop);
  window.set_decorated(false);
  window.focus();
  flags_.menu_visible = false;
  close_options(frame);
}

void ClockApp::close_options(ui::Frame& frame) {
  if (!options_open_) return;
  if (ui::WindowControl* options = frame.secondary_window(OPTIONS_VIEWPORT_ID)) options->close();
  options_open_ = false;
  options_first_frame_ = false;
}

}  // namespace kestrave
