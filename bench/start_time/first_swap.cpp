// Preloaded into the program by start_time (LD_PRELOAD): at the end of the
// process's first frame handed to the window system, writes the monotonic clock
// and the CPU time the process has used so far (all its threads, user and
// system) as "swap SECONDS CPU_SECONDS\n" to the file descriptor named by
// START_TIME_SWAP_FD, then closes it. A frame is handed over either by
// glfwSwapBuffers or, where the program shows only the changed parts of its
// frames (X11 with GLX_MESA_copy_sub_buffer), by glXCopySubBufferMESA, which it
// gets from glfwGetProcAddress: that lookup returns a wrapper here. Whichever
// comes first counts; later calls pass straight through.

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct GLFWwindow;
struct Display;  // Xlib's, only passed through
using GLFWglproc = void (*)();
using CopySubBuffer = void (*)(Display*, unsigned long drawable, int x, int y, int width,
                               int height);

namespace {

void note_first_frame() {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
  const char* fd_text = std::getenv("START_TIME_SWAP_FD");
  if (fd_text == nullptr) return;
  const int fd = std::atoi(fd_text);
  char line[64];
  const int length = std::snprintf(line, sizeof line, "swap %lld.%09ld %.6f\n",
                                   static_cast<long long>(now.tv_sec), now.tv_nsec, cpu);
  if (length > 0) (void)::write(fd, line, static_cast<std::size_t>(length));
  ::close(fd);
}

std::atomic<CopySubBuffer> real_copy_sub_buffer{nullptr};

void copy_sub_buffer(Display* display, unsigned long drawable, int x, int y, int width,
                     int height) {
  real_copy_sub_buffer.load()(display, drawable, x, y, width, height);
  note_first_frame();
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
  using Fn = void (*)(GLFWwindow*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  real(window);
  note_first_frame();
}

extern "C" GLFWglproc glfwGetProcAddress(const char* name) {
  using Fn = GLFWglproc (*)(const char*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "glfwGetProcAddress"));
  const GLFWglproc proc = real(name);
  if (proc == nullptr || std::strcmp(name, "glXCopySubBufferMESA") != 0) return proc;
  real_copy_sub_buffer = reinterpret_cast<CopySubBuffer>(proc);
  return reinterpret_cast<GLFWglproc>(copy_sub_buffer);
}
