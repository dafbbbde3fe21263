#pragma once

namespace kestrave::ui {

// Gives the heap's free pages back to the system. Start-up frees tens of
// megabytes at once (font files, the atlas's CPU copies, the renderer's first
// texture), and so does a frame far larger than the usual ones (spare_room.h);
// the C library would otherwise keep them as resident memory all day.
// Linux (glibc): malloc_trim. Windows: nothing to do, its heap returns large
// blocks when they are freed.
void return_free_memory();

}  // namespace kestrave::ui
