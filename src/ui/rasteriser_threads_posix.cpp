/*
 * Defaults the variable to 0; setenv keeps a value already set.
 */
#include <stdlib.h>

#include "ui/rasteriser_threads.h"

namespace kestrave::ui {

void rasterise_on_drawing_thread() {
  setenv(RASTERISER_THREADS_VARIABLE, "0", /*overwrite=*/0);
}

}  // namespace kestrave::ui
