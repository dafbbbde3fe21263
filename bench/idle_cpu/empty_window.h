#pragma once

namespace kestrave::bench {

// An empty Dear ImGui + GLFW window, the measure the benchmarks hold the program
// against: asks for a frame every 50 ms and draws nothing. Says "ready" on
// standard output once its start-up work is behind it (its first frames compile
// shaders, slow in software GL) and closes when standard input ends. Returns the
// process's exit code.
int run_empty_window(const char* title);

}  // namespace kestrave::bench
