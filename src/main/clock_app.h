#pragma once

#include <functional>
#include <memory>

#include "config/settings_file.h"
#include "invert/invert_schedule.h"
#include "milli_clock/milli_clock.h"
#include "runtime/runtime.h"
#include "ui/display_flags.h"
#include "ui/frame.h"

namespace kestrave {

class ComparisonPage;
class FontSet;
class ServerComparison;

// What the application is built from. The program uses the defaults; tests swap
// the network, the settings file and the run time.
struct ClockAppParts {
  std::function<Result<std::unique_ptr<Runtime>>()> make_runtime = [] { return Runtime::create(); };
  std::function<PerformanceLevel()> load_performance_level = kestrave::load_performance_level;
  MilliClockOptions clock;
  // None when the comparison cannot be made (the settings file is unreadable).
  std::function<std::unique_ptr<ServerComparison>(Runtime&)> make_comparison;
  // The main window's fonts for the current frame; the clock page draws nothing
  // without them.
  std::function<const FontSet*()> fonts;
};

// The application object: created once the main window and its GL context
// exist; the event loop calls update once per frame of the main window.
class ClockApp final : public ui::App {
 public:
  explicit ClockApp(ui::CreationContext& context, ClockAppParts parts = {});
  // The clock's worker ends first, then the comparison, then the run time.
  ~ClockApp() override;

  void update(ui::Frame& frame) override;
  // Minimized: the comparison's results are applied without a frame.
  void rest() override;

  const DisplayFlags& flags() const { return flags_; }
  bool always_on_top() const { return always_on_top_; }
  bool frameless() const { return frameless_; }
  bool show_compare() const { return show_compare_; }
  bool show_about() const { return show_about_; }
  bool options_open() const { return options_open_; }
  MilliClock& clock() { return *clock_; }
  ServerComparison* comparison() { return compare_.get(); }
  ComparisonPage* comparison_page() { return compare_page_.get(); }
  const InvertSchedule& schedule() const { return schedule_; }

 private:
  // Escape: back to the normal window.
  void show_normal_window(ui::Frame& frame);
  // Ctrl+H: a bare clock without menu, title bar or border, in front of the rest.
  void show_bare_clock(ui::Frame& frame);
  void close_options(ui::Frame& frame);
  void show_page(ui::Frame& frame, ui::PanelLayout& layout);

  std::function<const FontSet*()> fonts_;
  // Destroyed bottom-up: clock, page, comparison, run time.
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<ServerComparison> compare_;
  std::unique_ptr<ComparisonPage> compare_page_;
  std::unique_ptr<MilliClock> clock_;

  DisplayFlags flags_;
  bool show_compare_ = false;
  bool show_about_ = false;
  bool options_open_ = false;
  bool options_first_frame_ = false;
  bool always_on_top_ = false;
  bool frameless_ = false;
  InvertSchedule schedule_;
};

}  // namespace kestrave
