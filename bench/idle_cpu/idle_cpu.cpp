// idle_cpu [SECONDS]: the CPU share of one core that an empty Dear ImGui + GLFW
// window (plain GLFW and Dear ImGui's OpenGL 3 backend, drawn whole and swapped
// every frame) costs when it repaints every 50 ms, on an Xvfb of its own
// (software GL) with openbox as window manager, and its resident memory. Then
// the same for the program itself: on its clock page (Split view), on its
// comparison page during a run against three loopback NTP servers, and
// minimized; each against the empty window. Last the comparison page of ten
// servers just after it opens, with one sample each (the cards then show their
// servers' clocks, which change every frame) and with 300 samples each (fed
// through the comparison's own result path before the page opens), without and
// with the statistics table: the page must cost no more with full histories. Last the
// clock page in each view (Split, Digital, Analog) at content scale 1 and 2, each
// against the empty window at that scale repainting at the view's own cadence
// (50 ms for Split, 33 ms for the others); `idle_cpu SECONDS clock` runs only
// these. Memory is read as resident (VmRSS) and as private (RssAnon: without the
// pages of mapped files, such as libraries' code, which other processes share).
// Run it inside a sealed network (scripts/sealed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compare/server_comparison.h"
#include "compare_page/comparison_page.h"
#include "empty_window.h"
#include "fonts/font_files.h"
#include "fonts/font_shelf.h"
#include "main/clock_app.h"
#include "milli_clock/clock_view_mode.h"
#include "support/fake_ntp_server.h"
#include "support/sealed_network.h"
#include "ui/event_loop.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using kestrave::bench::private_mb;
using kestrave::bench::process_cpu_seconds;
using kestrave::bench::resident_mb;
using kestrave::bench::XServer;

constexpr int SETTLE_FRAMES = 20;  // the first frames compile shaders (slow in software GL)

constexpr int PAGE_SERVERS = 10;

// The empty window's cadence beside the clock page in Split view.
constexpr std::chrono::milliseconds SPLIT_CADENCE =
    kestrave::view_cadence(kestrave::ClockViewMode::Split);
constexpr std::chrono::milliseconds SMOOTH_CADENCE =
    kestrave::view_cadence(kestrave::ClockViewMode::Analog);

// The program's fonts, as it builds them.
class ShelfFonts final : public kestrave::ui::FontProvider {
 public:
  explicit ShelfFonts(kestrave::FontShelf& shelf) : shelf_(shelf) {}
  void build(ImFontAtlas& atlas, float scale, bool main_window) override {
    shelf_.build(atlas, scale, main_window);
  }
  void release(const ImFontAtlas& atlas) override { shelf_.forget(&atlas); }
  void prepare(float scale, bool main_window) override { shelf_.prepare(scale, main_window); }
  std::unique_ptr<ImFontAtlas> take_prepared(float scale, bool main_window) override {
    return shelf_.take_prepared(scale, main_window);
  }

 private:
  kestrave::FontShelf& shelf_;
};

// The program's application object over a comparison of PAGE_SERVERS loopback
// servers that no run ever asks, each given `samples` results (offsets with
// ±2 ms of noise) through the comparison's result channel before the first
// frame. Says "ready" once its start-up work is behind it and "page" once the
// comparison page shows; closes when standard input ends.
class FedComparisonApp : public kestrave::ui::App {
 public:
  FedComparisonApp(kestrave::ui::CreationContext& context, kestrave::FontShelf& shelf, int samples,
                   bool stats)
      : stats_(stats) {
    kestrave::ClockAppParts parts;
    parts.fonts = [&shelf] { return shelf.find(ImGui::GetIO().Fonts); };
    parts.make_comparison = [samples](kestrave::Runtime& runtime) {
      std::vector<kestrave::ServerEntry> servers;
      for (int i = 0; i < PAGE_SERVERS; ++i) {
        servers.push_back(
            {std::to_string(i + 1) + ".Local", "127.0.0.1:" + std::to_string(12301 + i)});
      }
      auto comparison = kestrave::ServerComparison::create(runtime, servers);
      std::mt19937 random(7);
      std::uniform_real_distribution<double> noise(-0.002, 0.002);
      const kestrave::Sender<kestrave::ServerResult> results = comparison->results_sender();
      for (int k = 0; k < samples; ++k) {
        for (int i = 0; i < PAGE_SERVERS; ++i) {
          const double base = 0.001 * (i - PAGE_SERVERS / 2);
          kestrave::ComparisonSample sample{base + noise(random),
                                            0.004 + 0.0005 * i + noise(random) / 4, 2};
          results.send({servers[static_cast<std::size_t>(i)].label,
                        servers[static_cast<std::size_t>(i)].host, sample, 1});
        }
      }
      return comparison;
    };
    app_ = std::make_unique<kestrave::ClockApp>(context, std::move(parts));
  }

  void update(kestrave::ui::Frame& frame) override {
    if (app_->comparison_page() != nullptr) app_->comparison_page()->show_stats = stats_;
    app_->update(frame);
    if (++frames_ == SETTLE_FRAMES) say("ready");
    if (!page_said_ && app_->show_compare()) {
      page_said_ = true;
      say("page");
    }
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) frame.main_window().close();  // EOF: the measurement is over
  }
  void rest() override { app_->rest(); }

 private:
  static void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  std::unique_ptr<kestrave::ClockApp> app_;
  bool stats_;
  int frames_ = 0;
  bool page_said_ = false;
};

// The program's application object on its clock page in one view. Says "ready"
// once its start-up work is behind it; closes when standard input ends.
class ClockViewApp : public kestrave::ui::App {
 public:
  ClockViewApp(kestrave::ui::CreationContext& context, kestrave::FontShelf& shelf,
               kestrave::ClockViewMode view) {
    kestrave::ClockAppParts parts;
    parts.fonts = [&shelf] { return shelf.find(ImGui::GetIO().Fonts); };
    app_ = std::make_unique<kestrave::ClockApp>(context, std::move(parts));
    app_->clock().view_mode = view;
  }
  void update(kestrave::ui::Frame& frame) override {
    app_->update(frame);
    if (++frames_ == SETTLE_FRAMES) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) frame.main_window().close();  // EOF: the measurement is over
  }
  void rest() override { app_->rest(); }

 private:
  std::unique_ptr<kestrave::ClockApp> app_;
  int frames_ = 0;
};

int run_clock_view(kestrave::ClockViewMode view) {
  kestrave::FontShelf shelf(kestrave::find_font_files({}), {});
  ShelfFonts fonts(shelf);
  kestrave::ui::WindowOptions options;
  options.title = "Kestrave";
  options.fonts = &fonts;
  const kestrave::Status status =
      kestrave::ui::run_native(options, [&](kestrave::ui::CreationContext& context) {
        return std::make_unique<ClockViewApp>(context, shelf, view);
      });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}

int run_fed_comparison(int samples, bool stats) {
  std::vector<std::string> texts;
  for (int i = 0; i < PAGE_SERVERS; ++i) {
    texts.push_back(std::to_string(i + 1) + ".Local");
    texts.push_back("127.0.0.1:" + std::to_string(12301 + i));
  }
  kestrave::FontShelf shelf(
      kestrave::find_font_files(std::vector<std::string_view>(texts.begin(), texts.end())), texts);
  ShelfFonts fonts(shelf);
  kestrave::ui::WindowOptions options;
  options.title = "Kestrave";
  options.width = 1200;
  options.height = 800;
  options.resizable = true;
  options.decorated = true;
  options.fonts = &fonts;
  const kestrave::Status status =
      kestrave::ui::run_native(options, [&](kestrave::ui::CreationContext& context) {
        return std::make_unique<FedComparisonApp>(context, shelf, samples, stats);
      });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}

struct Share {
  double client = -1;      // the window's process
  double server = -1;      // Xvfb, which receives every frame
  double rss_mb = -1;      // the window's process, resident memory at the end
  double private_mb = -1;  // the part of it that is its own, not shared file pages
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
  share.rss_mb = resident_mb(child);
  share.private_mb = private_mb(child);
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

// Ends the child's standard input, which tells a window of ours to close, and
// waits for it; its exit status.
int wait_exit(Child& child) {
  if (child.to >= 0) close(child.to);
  child.to = -1;
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.from);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The empty window, repainting every `cadence`.
bool measure_empty_window(const XServer& x, const char* self, std::chrono::milliseconds cadence,
                          double seconds, Share& share) {
  const std::string cadence_arg = std::to_string(cadence.count());
  const char* argv[] = {self, "--empty-window", cadence_arg.c_str(), nullptr};
  Child child = spawn(x.display(), argv, nullptr);
  if (child.pid <= 0) return false;
  const bool ready = wait_for_line(child.from, 120000);
  if (ready) share = measure(child.pid, x.pid(), seconds);
  return wait_exit(child) == 0 && ready && share.client >= 0;
}

// Runs a command with DISPLAY set; its output, or nothing when it failed.
std::string x_command(const std::string& display, const std::string& command) {
  const std::string full = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::FILE* out = popen(full.c_str(), "r");
  if (out == nullptr) return {};
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
  return pclose(out) == 0 ? text : std::string();
}

struct ProgramShares {
  Share clock, comparison, minimized;
};

// The program, started in a fresh working directory whose settings name the
// computer's own clock first (the clock page follows it: nothing to wait for)
// and three loopback NTP servers for the comparison. On its clock page (Split
// view at its default cadence), then on the comparison page during a run, then
// minimized.
bool measure_program(const XServer& x, double seconds, ProgramShares& shares) {
  std::vector<std::unique_ptr<kestrave::testing::FakeNtpServer>> servers;
  for (int i = 0; i < 3; ++i) {
    auto server =
        kestrave::testing::FakeNtpServer::start(AF_INET, kestrave::testing::answer_correctly);
    if (!server) return false;
    servers.push_back(std::move(server).value());
  }
  char workdir[] = "/tmp/idle_cpu.XXXXXX";
  if (mkdtemp(workdir) == nullptr) return false;
  const std::string settings = std::string(workdir) + "/settings.txt";
  {
    std::ofstream out(settings);
    out << "performance:LOW\n0.system:system\n";
    for (std::size_t i = 0; i < servers.size(); ++i) {
      out << i + 1 << ".Local:" << servers[i]->host() << "\n";
    }
  }
  const char* argv[] = {KESTRAVE_PROGRAM, nullptr};
  Child child = spawn(x.display(), argv, workdir);
  bool ok = child.pid > 0;
  const auto alive = [&] {
    int status = 0;
    return waitpid(child.pid, &status, WNOHANG) == 0;
  };
  std::string window;
  if (ok) {
    // Start-up (fonts, shaders in software GL) is not what is measured.
    std::this_thread::sleep_for(5s);
    window = x_command(x.display(), "xdotool search --onlyvisible --classname '^kestrave$'");
    window = window.substr(0, window.find('\n'));
    ok = alive() && !window.empty();
  }
  if (ok) shares.clock = measure(child.pid, x.pid(), seconds);
  if (ok) {
    // "Veltrane", then "Manual NTP Update": a run of 3 s cycles.
    const std::string click = "xdotool mousemove --window " + window;
    x_command(x.display(), click + " 93 25 click 1");
    std::this_thread::sleep_for(1s);
    x_command(x.display(), click + " 468 71 click 1");
    std::this_thread::sleep_for(4s);  // the first cycles' cards and charts
    ok = alive() && servers[0]->requests() > 0;
    if (!ok) std::fprintf(stderr, "idle_cpu: the comparison run did not start\n");
  }
  if (ok) shares.comparison = measure(child.pid, x.pid(), seconds);
  if (ok) {
    x_command(x.display(), "xdotool windowminimize --sync " + window);
    std::this_thread::sleep_for(1s);
    ok = alive();
  }
  if (ok) shares.minimized = measure(child.pid, x.pid(), seconds);
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    wait_exit(child);
  }
  unlink(settings.c_str());
  rmdir(workdir);
  return ok && shares.minimized.client >= 0;
}

// The comparison page of PAGE_SERVERS servers with `samples` each, with or without
// the statistics table, in a fresh working directory whose settings name the
// computer's own clock (the clock page until "Veltrane" is clicked).
bool measure_fed_page(const XServer& x, const char* self, int samples, bool stats, double seconds,
                      Share& share) {
  char workdir[] = "/tmp/idle_cpu.XXXXXX";
  if (mkdtemp(workdir) == nullptr) return false;
  const std::string settings = std::string(workdir) + "/settings.txt";
  std::ofstream(settings) << "performance:LOW\n0.system:system\n";
  const std::string samples_arg = std::to_string(samples);
  const char* argv[] = {self, "--fed-comparison", samples_arg.c_str(), stats ? "stats" : "plain",
                        nullptr};
  Child child = spawn(x.display(), argv, workdir);
  bool ok = child.pid > 0 && wait_for_line(child.from, 120000);
  if (ok) {
    std::string window = x_command(
        x.display(), "xdotool search --sync --onlyvisible --pid " + std::to_string(child.pid));
    window = window.substr(0, window.find('\n'));
    ok = !window.empty();
    if (ok) {
      x_command(x.display(), "xdotool mousemove --window " + window + " 93 25 click 1");
      ok = wait_for_line(child.from, 10000);  // "page"
      if (!ok) std::fprintf(stderr, "idle_cpu: the comparison page did not open\n");
    }
  }
  if (ok) {
    std::this_thread::sleep_for(3s);  // its first frames lay out cards and charts
    share = measure(child.pid, x.pid(), seconds);
  }
  if (child.pid > 0) ok = wait_exit(child) == 0 && ok;
  unlink(settings.c_str());
  rmdir(workdir);
  return ok && share.client >= 0;
}

// The display's content scale from now on, for windows that open after it.
bool set_content_scale(const std::string& display, int scale) {
  const std::string command = "echo 'Xft.dpi: " + std::to_string(96 * scale) +
                              "' | DISPLAY=" + display + " xrdb -merge 2>/dev/null";
  std::FILE* out = popen(command.c_str(), "r");
  return out != nullptr && pclose(out) == 0;
}

// The clock page in `view` (by its index in the view list), in a fresh working
// directory whose settings name only the computer's own clock, at the default
// performance level.
bool measure_clock_view(const XServer& x, const char* self, std::size_t view, double seconds,
                        Share& share) {
  char workdir[] = "/tmp/idle_cpu.XXXXXX";
  if (mkdtemp(workdir) == nullptr) return false;
  const std::string settings = std::string(workdir) + "/settings.txt";
  std::ofstream(settings) << "0.system:system\n";
  const std::string view_arg = std::to_string(view);
  const char* argv[] = {self, "--clock-view", view_arg.c_str(), nullptr};
  Child child = spawn(x.display(), argv, workdir);
  bool ok = child.pid > 0 && wait_for_line(child.from, 120000);
  if (ok) share = measure(child.pid, x.pid(), seconds);
  if (child.pid > 0) ok = wait_exit(child) == 0 && ok;
  unlink(settings.c_str());
  rmdir(workdir);
  return ok && share.client >= 0;
}

// At content scale 1 and 2: the empty window at 50 ms and at 33 ms, then the
// clock page in each view against the empty window at the view's cadence; one
// line each and a summary line.
bool measure_clock_views(const XServer& x, const char* self, double seconds) {
  std::string summary = "idle_cpu clock views (aim <= 2):";
  for (const int scale : {1, 2}) {
    if (!set_content_scale(x.display(), scale)) {
      std::fprintf(stderr, "idle_cpu: cannot set the content scale (xrdb)\n");
      return false;
    }
    std::map<std::chrono::milliseconds, Share> empty;
    char part[96];
    std::snprintf(part, sizeof part, " scale%d", scale);
    summary += part;
    for (const std::chrono::milliseconds cadence : {SPLIT_CADENCE, SMOOTH_CADENCE}) {
      Share& share = empty[cadence];
      if (!measure_empty_window(x, self, cadence, seconds, share)) {
        std::fprintf(stderr, "idle_cpu: the empty window failed\n");
        return false;
      }
      std::printf(
          "empty window at scale %d, repaint every %lld ms, %.0f s: %.1f %% of one core "
          "(Xvfb %.1f %%)\n",
          scale, static_cast<long long>(cadence.count()), seconds, share.client * 100,
          share.server * 100);
      std::snprintf(part, sizeof part, " empty%lldms=%.1f%%",
                    static_cast<long long>(cadence.count()), share.client * 100);
      summary += part;
    }
    for (std::size_t v = 0; v < kestrave::CLOCK_VIEW_MODES.size(); ++v) {
      const kestrave::ClockViewMode view = kestrave::CLOCK_VIEW_MODES[v];
      const std::string name(kestrave::view_mode_text(view));
      const Share& base = empty[kestrave::view_cadence(view)];
      Share page;
      if (!measure_clock_view(x, self, v, seconds, page)) {
        std::fprintf(stderr, "idle_cpu: the clock page in %s view failed\n", name.c_str());
        return false;
      }
      std::printf(
          "kestrave, clock page in %s view at scale %d, %.0f s: %.1f %% of one core "
          "(Xvfb %.1f %%), %.2f x the empty window at %lld ms\n",
          name.c_str(), scale, seconds, page.client * 100, page.server * 100,
          page.client / base.client, static_cast<long long>(kestrave::view_cadence(view).count()));
      std::snprintf(part, sizeof part, " %s=%.1f%% ratio=%.2f", name.c_str(), page.client * 100,
                    page.client / base.client);
      summary += part;
    }
    std::fflush(stdout);
  }
  set_content_scale(x.display(), 1);
  std::printf("%s over %.0f s each\n", summary.c_str(), seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--empty-window") == 0) {
    return kestrave::bench::run_empty_window("idle_cpu empty window",
                                             std::chrono::milliseconds(std::atoi(argv[2])));
  }
  if (argc == 4 && std::strcmp(argv[1], "--fed-comparison") == 0) {
    return run_fed_comparison(std::atoi(argv[2]), std::strcmp(argv[3], "stats") == 0);
  }
  if (argc == 3 && std::strcmp(argv[1], "--clock-view") == 0) {
    const auto view = static_cast<std::size_t>(std::atoi(argv[2]));
    if (view >= kestrave::CLOCK_VIEW_MODES.size()) return 2;
    return run_clock_view(kestrave::CLOCK_VIEW_MODES[view]);
  }
  const bool clock_only = argc == 3 && std::strcmp(argv[2], "clock") == 0;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (seconds <= 0 || (argc > 2 && !clock_only)) {
    std::fprintf(stderr, "usage: idle_cpu [SECONDS [clock]]\n");
    return 2;
  }

  if (!kestrave::testing::in_sealed_network()) {
    std::fprintf(stderr, "idle_cpu: run it inside a sealed network (scripts/sealed)\n");
    return 1;
  }
  XServer x;
  if (!x.ok()) {
    std::fprintf(stderr, "idle_cpu: cannot start Xvfb\n");
    return 1;
  }
  const kestrave::bench::WindowManager window_manager(x.display());
  if (clock_only) return measure_clock_views(x, "/proc/self/exe", seconds) ? 0 : 1;
  Share empty;
  if (!measure_empty_window(x, "/proc/self/exe", SPLIT_CADENCE, seconds, empty)) {
    std::fprintf(stderr, "idle_cpu: the empty window failed\n");
    return 1;
  }
  std::printf(
      "empty ImGui + GLFW window, repaint every 50 ms, %.0f s: %.1f %% of one core "
      "(Xvfb %.1f %%), %.1f MB resident (%.1f MB private)\n",
      seconds, empty.client * 100, empty.server * 100, empty.rss_mb, empty.private_mb);
  ProgramShares program;
  if (!measure_program(x, seconds, program)) {
    std::fprintf(stderr, "idle_cpu: the program failed\n");
    return 1;
  }
  Share opened, one_sample, full, full_stats;
  const char* self = "/proc/self/exe";
  if (!measure_fed_page(x, self, 0, false, seconds, opened) ||
      !measure_fed_page(x, self, 1, false, seconds, one_sample) ||
      !measure_fed_page(x, self, static_cast<int>(kestrave::HISTORY_LIMIT), false, seconds, full) ||
      !measure_fed_page(x, self, static_cast<int>(kestrave::HISTORY_LIMIT), true, seconds,
                        full_stats)) {
    std::fprintf(stderr, "idle_cpu: the comparison page with fed histories failed\n");
    return 1;
  }
  const auto line = [&](const char* what, const Share& s) {
    std::printf(
        "kestrave, %s, %.0f s: %.1f %% of one core (Xvfb %.1f %%), %.1f MB resident (%.1f MB "
        "private)\n",
        what, seconds, s.client * 100, s.server * 100, s.rss_mb, s.private_mb);
  };
  line("clock page in Split view", program.clock);
  line("comparison page, a run against three servers", program.comparison);
  line("minimized", program.minimized);
  line("comparison page of 10 servers just opened", opened);
  line("comparison page of 10 servers with 1 sample each", one_sample);
  line("comparison page of 10 servers with 300 samples each", full);
  line("comparison page of 10 servers with 300 samples each and the Stats table", full_stats);
  std::printf(
      "idle_cpu: empty_window=%.1f%% clock_page=%.1f%% ratio=%.2f (aim <= 2) "
      "comparison_page=%.1f%% ratio=%.2f minimized=%.1f%% ratio=%.2f (aim <= 1) "
      "page_opened=%.1f%% ratio=%.2f page_10x300=%.1f%% ratio=%.2f (aim <= 2, %.2f of opened, "
      "aim <= 1.10; %.2f of 1 sample each) page_10x300_stats=%.1f%% ratio=%.2f (%.2f of opened) "
      "rss empty=%.1f MB clock=%.1f MB (+%.1f, aim <= 15) page_10x300=%.1f MB (+%.1f, aim <= 15) "
      "private empty=%.1f MB clock=%.1f MB (+%.1f) page_10x300=%.1f MB (+%.1f) "
      "over %.0f s each\n",
      empty.client * 100, program.clock.client * 100, program.clock.client / empty.client,
      program.comparison.client * 100, program.comparison.client / empty.client,
      program.minimized.client * 100, program.minimized.client / empty.client, opened.client * 100,
      opened.client / empty.client, full.client * 100, full.client / empty.client,
      full.client / opened.client, full.client / one_sample.client, full_stats.client * 100,
      full_stats.client / empty.client, full_stats.client / opened.client, empty.rss_mb,
      program.clock.rss_mb, program.clock.rss_mb - empty.rss_mb, full.rss_mb,
      full.rss_mb - empty.rss_mb, empty.private_mb, program.clock.private_mb,
      program.clock.private_mb - empty.private_mb, full.private_mb,
      full.private_mb - empty.private_mb, seconds);
  return measure_clock_views(x, self, seconds) ? 0 : 1;
}
