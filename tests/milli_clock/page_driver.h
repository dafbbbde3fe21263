#pragma once

// The clock page in headless frames, driven with the mouse.

#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/imgui_harness.h"
#include "ui/display_flags.h"
#include "ui/panels.h"

namespace kestrave::testing {

// Each frame starts with no repaint asked for, so a test reads what that frame asked.
class PageDriver : public GuiDriver {
 public:
  explicit PageDriver(harness::ImGuiHarness& h)
      : GuiDriver(h,
                  [this] {
                    frame.repaint_now = false;
                    frame.repaint_after.reset();
                    ui::PanelLayout layout;
                    show(layout);
                  }),
        h_(h) {}
  virtual ~PageDriver() = default;

  FakeFrame frame;
  DisplayFlags flags;

 protected:
  virtual void show(ui::PanelLayout& layout) = 0;
  harness::ImGuiHarness& h_;
};

}  // namespace kestrave::testing
