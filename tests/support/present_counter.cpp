// Preloaded into the program by GUI tests (LD_PRELOAD): counts the frames it
// presents. Under Mesa's software GL on X11 every buffer swap, and every box of a
// back buffer shown without one, reaches the screen through XShmPutImage or
// XPutImage, called from libGLX_mesa through the dynamic linker, so these wrappers
// see each one (a frame shown in several boxes counts several times; one that
// changed nothing, none). The count goes to the file named by
// PRESENT_COUNTER_FILE after every frame, as decimal text.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<unsigned long> presented{0};

void count() {
  const unsigned long n = presented.fetch_add(1) + 1;
  static const int fd = [] {
    const char* path = std::getenv("PRESENT_COUNTER_FILE");
    return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
  }();
  if (fd < 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof(text), "%020lu\n", n);  // fixed width
  if (length > 0) (void)::pwrite(fd, text, static_cast<std::size_t>(length), 0);
}

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The prototypes of Xlib and XShm, with the pointer types left opaque.
extern "C" int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x,
                         int src_y, int dest_x, int dest_y, unsigned width, unsigned height) {
  using Fn = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
  static const Fn real = next<Fn>("XPutImage");
  count();
  return real(display, drawable, gc, image, src_x, src_y, dest_x, dest_y, width, height);
}

extern "C" int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x,
                            int src_y, int dest_x, int dest_y, unsigned width, unsigned height,
                            int send_event) {
  using Fn =
      int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
  static const Fn real = next<Fn>("XShmPutImage");
  count();
  return real(display, drawable, gc, image, src_x, src_y, dest_x, dest_y, width, height,
              send_event);
}
