#include "invert/invert_frame.h"

#include <imgui.h>

#include <algorithm>

#include "ui/frame.h"
#include "ui/theme.h"

namespace kestrave {

void InvertSchedule::step(ui::Frame& frame, DisplayFlags& flags) {
  if (!enabled) return;  // the usual case: no clock reads on the frame path
  // Both clocks read together, so the boundary is computed for one moment.
  const auto now = MonoClock::now();
  step(frame, flags, ImGui::GetStyle(), now, LocalDateTime::now());
}

void InvertSchedule::step(ui::Frame& frame, DisplayFlags& flags, ImGuiStyle& style,
                          MonoClock::time_point now, const LocalDateTime& local_now) {
  const Outcome out = advance(now, local_now);
  if (out.flip) {
    flags.inverted = !flags.inverted;
    apply_theme(style, flags.menu_white, flags.inverted);
  }
  if (!out.repaint) return;
  if (*out.repaint <= std::chrono::nanoseconds::zero()) {
    frame.request_repaint();
  } else {
    frame.request_repaint_after(std::chrono::duration_cast<ui::Frame::Duration>(*out.repaint));
  }
}

void draw_invert_fade(const InvertSchedule& schedule, MonoClock::time_point now) {
  if (!schedule.transition_start) return;
  const auto elapsed = std::max<std::chrono::nanoseconds>(now - *schedule.transition_start, {});
  const auto alpha = invert_veil_alpha(elapsed, schedule.fade_duration);
  if (!alpha) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::GetForegroundDrawList()->AddRectFilled(
      vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, *alpha));
}

}  // namespace kestrave
