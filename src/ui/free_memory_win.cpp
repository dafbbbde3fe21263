/*
 * Does nothing, so callers need no platform check of their own.
 */
#include "ui/free_memory.h"

namespace kestrave::ui {

void return_free_memory() {}

}  // namespace kestrave::ui
