// idle_cpu [SECONDS]: the CPU share of one core that an empty Dear ImGui + GLFW
// window costs when it repaints every 50 ms, on an Xvfb of its own (software GL).
// Then the same for the program itself on its clock page, and the ratio of the two.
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

// Starts `argv` with DISPLAY set, its standard input and output on pipes.
struct Child {
  pid_t pid = -1;
  int to = -1;    // its standard input: closing it ends the empty window
  int from = -1;  // its standard output
};

Child spawn(const std::string& display, const char* const* argv, const char* workdir) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    setenv("DISPLAY", display.c_str(), 1);
    if (workdir != nullptr && chdir(workdir) != 0) _exit(127);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  return {pid, to_child[1], from_child[0]};
}

int wait_exit(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (child.to >= 0) close(child.to);
  close(child.from);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The empty window, paced like the clock page.
bool measure_empty_window(const XServer& x, const char* self, double seconds, Share& share) {
  const char* argv[] = {self, "--empty-window", nullptr};
  Child child = spawn(x.display(), argv, nullptr);
  if (child.pid <= 0) return false;
  const bool ready = wait_for_line(child.from, 120000);
  if (ready) share = measure(child.pid, x.pid(), seconds);
  close(child.to);  // tells the window to close
  child.to = -1;
  return wait_exit(child) == 0 && ready && share.client >= 0;
}

// The program on its clock page: Split view at its default cadence, started in a
// fresh working directory, so its settings are the defaults and its clock follows
// the computer's own ("0.system"): nothing goes to the network.
bool measure_clock_page(const XServer& x, double seconds, Share& share) {
  char workdir[] = "/tmp/idle_cpu.XXXXXX";
  if (mkdtemp(workdir) == nullptr) return false;
  const char* argv[] = {KESTRAVE_PROGRAM, nullptr};
  Child child = spawn(x.display(), argv, workdir);
  bool ok = child.pid > 0;
  if (ok) {
    // Start-up (fonts, shaders in software GL) is not what is measured.
    std::this_thread::sleep_for(5s);
    int status = 0;
    ok = waitpid(child.pid, &status, WNOHANG) == 0;
    if (ok) share = measure(child.pid, x.pid(), seconds);
    kill(child.pid, SIGTERM);
    wait_exit(child);
  }
  const std::string settings = std::string(workdir) + "/settings.txt";
  unlink(settings.c_str());
  rmdir(workdir);
  return ok && share.client >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) return run_empty_window();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: idle_cpu [SECONDS]\n");
    return 2;
  }

  XServer x;
  if (!x.ok()) {
    std::fprintf(stderr, "idle_cpu: cannot start Xvfb\n");
    return 1;
  }
  Share empty, clock;
  if (!measure_empty_window(x, "/proc/self/exe", seconds, empty)) {
    std::fprintf(stderr, "idle_cpu: the empty window failed\n");
    return 1;
  }
  std::printf(
      "empty ImGui + GLFW window, repaint every 50 ms, %.0f s: %.1f %% of one core "
      "(Xvfb %.1f %%)\n",
      seconds, empty.client * 100, empty.server * 100);
  if (!measure_clock_page(x, seconds, clock)) {
    std::fprintf(stderr, "idle_cpu: the program failed on its clock page\n");
    return 1;
  }
  std::printf("kestrave, clock page in Split view, %.0f s: %.1f %% of one core (Xvfb %.1f %%)\n",
              seconds, clock.client * 100, clock.server * 100);
  std::printf(
      "idle_cpu: empty_window=%.1f%% clock_page=%.1f%% ratio=%.2f "
      "(xvfb %.1f%% / %.1f%%) over %.0f s each\n",
      empty.client * 100, clock.client * 100, clock.client / empty.client, empty.server * 100,
      clock.server * 100, seconds);
  return 0;
}
