#pragma once

#include "invert/invert_schedule.h"

namespace kestrave {

// The black veil over the whole main window while a fade runs, on the main
// viewport's foreground layer (above every panel and window). Draws nothing
// outside a fade. The main window's Dear ImGui context must be current.
void draw_invert_fade(const InvertSchedule& schedule, MonoClock::time_point now = MonoClock::now());

}  // namespace kestrave
