#pragma once

#include <chrono>

namespace kestrave::bench {

// An empty Dear ImGui + GLFW + OpenGL 3 window, the measure the benchmarks hold
// the program against: written straight against GLFW and Dear ImGui's backends
// as Dear ImGui's own GLFW + OpenGL 3 example is, so that none of the program's
// own rendering is in it. Every `cadence` it draws a frame with nothing in it and
// swaps the whole window. Says "ready" on standard output once its start-up work
// is behind it (its first frames compile shaders, slow in software GL) and closes
// when standard input ends. Returns the process's exit code.
int run_empty_window(const char* title, std::chrono::milliseconds cadence);

}  // namespace kestrave::bench
