// idle_cpu [SECONDS]: the CPU share of one core that an empty Dear ImGui + GLFW
// window costs when it repaints every 50 ms, on an Xvfb of its own (software GL).
// This is the baseline the clock page's idle cost is measured against; the
// clock page's own half joins it once that page exists.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ui/event_loop.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using kestrave::bench::process_cpu_seconds;
using kestrave::bench::XServer;

constexpr auto kCadence = 50ms;
constexpr int kSettleFrames = 20;  // the first frames compile shaders (slow in software GL)

// Asks for a frame every 50 ms and draws nothing. Says "ready" on standard output
// once its start-up work is behind it, and closes when standard input ends.
class EmptyWindow : public kestrave::ui::App {
 public:
  void update(kestrave::ui::Frame& frame) override {
    if (++frames_ == kSettleFrames) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) frame.main_window().close();  // EOF: the measurement is over
    frame.request_repaint_after(kCadence);
  }

 private:
  int frames_ = 0;
};

int run_empty_window() {
  kestrave::ui::WindowOptions options;
  options.title = "idle_cpu empty window";
  const kestrave::Status status = kestrave::ui::run_native(
      options, [](kestrave::ui::CreationContext&) { return std::make_unique<EmptyWindow>(); });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}

struct Share {
  double client = -1;  // the window's process
  double server = -1;  // Xvfb, which receives every frame
};

Share measure(pid_t child, pid_t xvfb, double seconds) {
  const double c0 = process_cpu_seconds(child), s0 = process_cpu_seconds(xvfb);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double c1 = process_cpu_seconds(child), s1 = process_cpu_seconds(xvfb);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Share share;
  if (c0 >= 0 && c1 >= 0) share.client = (c1 - c0) / wall;
  if (s0 >= 0 && s1 >= 0) share.server = (s1 - s0) / wall;
  return share;
}

// Waits up to `timeout_ms` for a line on `fd`.
bool wait_for_line(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  std::string got;
  while (got.find('\n') == std::string::npos) {
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[32];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) return run_empty_window();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: idle_cpu [SECONDS]\n");
    return 2;
  }

  XServer x;
  if (!x.ok()) {
    std::fprintf(stderr, "idle_cpu: cannot start Xvfb\n");
    return 1;
  }
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    setenv("DISPLAY", x.display().c_str(), 1);
    execl("/proc/self/exe", argv[0], "--empty-window", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  const bool ready = wait_for_line(from_child[0], 120000);
  const Share empty = ready ? measure(child, x.pid(), seconds) : Share{};
  close(to_child[1]);  // tells the window to close
  int status = 0;
  waitpid(child, &status, 0);
  close(from_child[0]);
  if (!ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || empty.client < 0) {
    std::fprintf(stderr, "idle_cpu: the empty window failed\n");
    return 1;
  }
  std::printf(
      "empty ImGui + GLFW window, repaint every 50 ms, %.0f s: %.1f %% of one core "
      "(Xvfb %.1f %%)\n",
      seconds, empty.client * 100, empty.server * 100);
  std::printf(
      "idle_cpu (partial: clock page not measured yet): empty_window=%.1f%% xvfb=%.1f%% "
      "over %.0f s\n",
      empty.client * 100, empty.server * 100, seconds);
  return 0;
}
