#include <stdlib.h>

#include "ui/rasteriser_threads.h"

namespace kestrave::ui {

// Mesa's opengl32.dll stands in for the graphics driver on machines without one
// (virtual machines, remote desktops); it is loaded by glfwInit, after this, and
// reads the process's environment, which _putenv_s sets too.
void rasterise_on_drawing_thread() {
  if (getenv(RASTERISER_THREADS_VARIABLE) == nullptr) _putenv_s(RASTERISER_THREADS_VARIABLE, "0");
}

}  // namespace kestrave::ui
