// Preloaded into the program by start_time (LD_PRELOAD): at the end of the
// process's first glfwSwapBuffers, when the first frame has been handed to the
// window system, writes the monotonic clock and the CPU time the process has
// used so far (all its threads, user and system) as "swap SECONDS CPU_SECONDS\n"
// to the file descriptor named by START_TIME_SWAP_FD, then closes it. Later
// swaps pass straight through.

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct GLFWwindow;

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
  using Fn = void (*)(GLFWwindow*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  static std::atomic<bool> told{false};
  real(window);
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
