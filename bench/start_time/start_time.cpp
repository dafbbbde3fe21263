// start_time [STARTS [PROGRAM]]: how long the program (or PROGRAM, another build
// of it) takes from exec to its first frame, beside an empty Dear ImGui + GLFW
// window started the same way. Each start runs in a fresh working directory
// whose settings name twelve loopback servers, on an Xvfb of the benchmark's own
// with openbox as window manager; a preloaded shim notes the end of the
// process's first frame handed to the window system (the first glfwSwapBuffers,
// or the first glXCopySubBufferMESA, with which the program shows its frames on
// X11 where Mesa offers it) and the CPU time spent by then (which a loaded
// machine disturbs less than the wall clock). The two programs start in turn,
// STARTS times each (default 10), and the medians are compared. Run it inside a
// sealed network (scripts/sealed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "empty_window.h"
#include "support/sealed_network.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using kestrave::bench::XServer;

// Twelve servers as people name them, a few labels beyond ASCII among them;
// every host a loopback port where nothing answers.
constexpr const char* SETTINGS =
    "performance:LOW\n"
    "0.system:system\n"
    "1.Lab primary:127.0.0.1:12401\n"
    "2.Lab secondary:127.0.0.1:12402\n"
    "3.東京 本社:127.0.0.1:12403\n"
    "4.Zürich office:127.0.0.1:12404\n"
    "5.Router:127.0.0.1:12405\n"
    "6.GPS clock:127.0.0.1:12406\n"
    "7.Rack A:127.0.0.1:12407\n"
    "8.Rack B:127.0.0.1:12408\n"
    "9.大阪:127.0.0.1:12409\n"
    "10.Backup:127.0.0.1:12410\n"
    "11.Loopback v6:[::1]:12411\n"
    "12.Spare:localhost:12412\n";

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Start {
  double wall_ms;  // exec to the end of the first frame shown
  double cpu_ms;   // CPU time of the process's threads by then
};

// Reads "exec SECONDS\n" and "swap SECONDS CPU_SECONDS\n" from `fd` until both
// came, the writers closed it or `timeout` passed.
std::optional<Start> read_start(int fd, std::chrono::seconds timeout) {
  const double deadline = monotonic_seconds() + static_cast<double>(timeout.count());
  std::string text;
  std::optional<double> exec_at, swap_at;
  double cpu = 0;
  while (!(exec_at && swap_at)) {
    const double left = deadline - monotonic_seconds();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
    char buf[128];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
      const std::string line = text.substr(0, end);
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      char* rest = nullptr;
      const double at = std::strtod(line.c_str() + space + 1, &rest);
      if (line.compare(0, space, "exec") == 0) exec_at = at;
      if (line.compare(0, space, "swap") == 0) {
        swap_at = at;
        cpu = std::strtod(rest, nullptr);
      }
    }
  }
  if (!exec_at || !swap_at) return std::nullopt;
  return Start{(*swap_at - *exec_at) * 1000, cpu * 1000};
}

// One start of `argv` in `workdir` with the shim preloaded, or nothing when its
// first frame never came. The program is closed afterwards (its standard
// input ends, then SIGTERM).
std::optional<Start> one_start(const XServer& x, const char* const* argv, const char* workdir) {
  int times[2], input[2];
  if (pipe(times) != 0) return std::nullopt;
  if (pipe(input) != 0) {
    close(times[0]);
    close(times[1]);
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(times[0]);
    close(input[1]);
    dup2(input[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("LD_PRELOAD", FIRST_SWAP_SHIM, 1);
    setenv("START_TIME_SWAP_FD", std::to_string(times[1]).c_str(), 1);
    if (chdir(workdir) != 0) _exit(127);
    char line[64];
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int length = std::snprintf(line, sizeof line, "exec %lld.%09ld\n",
                                     static_cast<long long>(now.tv_sec), now.tv_nsec);
    if (length > 0) (void)!write(times[1], line, static_cast<std::size_t>(length));
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(times[1]);
  close(input[0]);
  std::optional<Start> start;
  if (pid > 0) start = read_start(times[0], 60s);
  close(times[0]);
  close(input[1]);  // the empty window closes
  if (pid > 0) {
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(20ms);
      if (i == 10) kill(pid, SIGTERM);  // the program has no input to end
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  return start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) {
    return kestrave::bench::run_empty_window("start_time empty window",
                                             std::chrono::milliseconds(50));
  }
  const int starts = argc > 1 ? std::atoi(argv[1]) : 10;
  if (starts <= 0 || argc > 3) {
    std::fprintf(stderr, "usage: start_time [STARTS [PROGRAM]]\n");
    return 2;
  }
  if (!kestrave::testing::in_sealed_network()) {
    std::fprintf(stderr, "start_time: run it inside a sealed network (scripts/sealed)\n");
    return 1;
  }
  XServer x;
  if (!x.ok()) {
    std::fprintf(stderr, "start_time: cannot start Xvfb\n");
    return 1;
  }
  const kestrave::bench::WindowManager window_manager(x.display());

  char workdir[] = "/tmp/start_time.XXXXXX";
  if (mkdtemp(workdir) == nullptr) return 1;
  const std::string settings = std::string(workdir) + "/settings.txt";
  std::ofstream(settings) << SETTINGS;
  const std::string self = "/proc/self/exe";
  const char* empty_argv[] = {self.c_str(), "--empty-window", nullptr};
  const char* program_argv[] = {argc > 2 ? argv[2] : KESTRAVE_PROGRAM, nullptr};

  std::vector<Start> empty, program;
  bool ok = true;
  for (int i = 0; i < starts && ok; ++i) {
    // In turn, so that the machine's load weighs on both alike.
    const std::optional<Start> e = one_start(x, empty_argv, workdir);
    const std::optional<Start> p = one_start(x, program_argv, workdir);
    ok = e && p;
    if (ok) {
      empty.push_back(*e);
      program.push_back(*p);
    }
  }
  unlink(settings.c_str());
  rmdir(workdir);
  if (!ok) {
    std::fprintf(stderr, "start_time: a start did not reach its first frame\n");
    return 1;
  }
  const auto wall = [](const std::vector<Start>& starts_of) {
    std::vector<double> ms;
    for (const Start& s : starts_of) ms.push_back(s.wall_ms);
    return ms;
  };
  const auto cpu = [](const std::vector<Start>& starts_of) {
    std::vector<double> ms;
    for (const Start& s : starts_of) ms.push_back(s.cpu_ms);
    return ms;
  };
  const auto line = [&](const char* what, const std::vector<Start>& of) {
    const std::vector<double> ms = wall(of);
    std::printf(
        "%s, exec to first frame shown, %d starts: median %.1f ms (%.1f to %.1f), "
        "CPU time by then median %.1f ms\n",
        what, starts, median(ms), *std::min_element(ms.begin(), ms.end()),
        *std::max_element(ms.begin(), ms.end()), median(cpu(of)));
  };
  line("empty ImGui + GLFW window", empty);
  line("kestrave, 12 servers in its settings", program);
  const double e = median(wall(empty)), p = median(wall(program));
  std::printf(
      "start_time: empty_window=%.1f ms kestrave=%.1f ms (aim <= 150) ratio=%.2f "
      "cpu empty_window=%.1f ms kestrave=%.1f ms, median of %d starts each\n",
      e, p, p / e, median(cpu(empty)), median(cpu(program)), starts);
  return 0;
}
