/*
 * Asks glibc to trim the heap, keeping no padding on top.
 */
#include <malloc.h>

#include "ui/free_memory.h"

namespace kestrave::ui {

void return_free_memory() {
  malloc_trim(0);
}

}  // namespace kestrave::ui
