#pragma once

namespace kestrave::ui {

// The environment variable with which Mesa's software rasteriser (llvmpipe) is
// told how many threads of its own to rasterise on; 0: on the thread that draws.
inline constexpr const char* RASTERISER_THREADS_VARIABLE = "LP_NUM_THREADS";

// Asks a software OpenGL to rasterise on the thread that draws, unless the user
// set RASTERISER_THREADS_VARIABLE. Call before the first GL context is made.
// A frame of this program redraws a few small boxes: handing each to
// rasteriser threads and waiting for them cost more CPU than the rasterising
// (a tenth of the clock page's share, a third of an empty window's, measured
// under Xvfb); a whole frame drawn on one thread still takes a few
// milliseconds. Hardware drivers ignore the variable.
void rasterise_on_drawing_thread();

}  // namespace kestrave::ui
