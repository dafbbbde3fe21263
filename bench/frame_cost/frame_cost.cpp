// CPU cost of one headless frame of the Split-view clock at 1200 × 800: the
// digital readout over the top quarter and the dial below, inside an ImGui
// window, from NewFrame to Render. Reduced and full detail, median over 2,000
// frames whose instants step by 16.667 ms (so the sweep arc grows and the hands
// move as on screen), measured with this thread's CPU clock.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clock/palettes.h"
#include "support/imgui_harness.h"

using namespace kestrave;

namespace {

constexpr int FRAMES = 2000;
constexpr float WIDTH = 1200, HEIGHT = 800;

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Figures {
  double median_ms, p90_ms, p99_ms;
  int vertices, indices;  // of the frame with the most
};

Figures run(harness::ImGuiHarness& h, bool reduced) {
  const float strip = std::max(0.25f * HEIGHT, 80.0f);
  const Rect readout = {{0, 0}, {WIDTH, strip}};
  const Rect area = {{0, strip}, {WIDTH, HEIGHT}};
  const float side = 0.85f * std::min(area.width(), area.height());
  const ImVec2 c = area.centre();
  const Rect square = {{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
  const std::int64_t start = 1'699'963'200'000'000'000;  // 12:00 UTC

  std::vector<double> times;
  times.reserve(FRAMES);
  Figures f{};
  for (int i = 0; i < FRAMES + 50; ++i) {
    const LocalDateTime t = LocalDateTime::from_unix_ns(start + i * 16'666'667LL);
    const double t0 = thread_cpu_ms();
    const ImDrawData& data = h.canvas_frame([&](ImDrawList& list) {
      const ClockUi ui{list, h.fonts()};
      draw_digital_readout(ui, readout, t, DARK_DIGITAL_PALETTE, 1.0f);
      draw_analog_dial(ui, square, area, t, LIGHT_DIAL_PALETTE, reduced);
    });
    const double t1 = thread_cpu_ms();
    if (i < 50) continue;  // warm-up: buffers grow to their size
    times.push_back(t1 - t0);
    f.vertices = std::max(f.vertices, data.TotalVtxCount);
    f.indices = std::max(f.indices, data.TotalIdxCount);
  }
  std::sort(times.begin(), times.end());
  f.median_ms = times[times.size() / 2];
  f.p90_ms = times[times.size() * 9 / 10];
  f.p99_ms = times[times.size() * 99 / 100];
  return f;
}

}  // namespace

int main() {
  auto h = harness::ImGuiHarness::create({{WIDTH, HEIGHT}, 1.0f, true});
  if (!h) {
    std::fprintf(stderr, "frame_cost: %s\n", h.error().chain().c_str());
    return 1;
  }
  const Figures reduced = run(*h.value(), true);
  const Figures full = run(*h.value(), false);
  for (const auto& [name, f] : {std::pair{"reduced", reduced}, std::pair{"full", full}}) {
    std::printf("%-8s median %.4f ms  p90 %.4f ms  p99 %.4f ms  %d vertices  %d indices\n", name,
                f.median_ms, f.p90_ms, f.p99_ms, f.vertices, f.indices);
  }
  std::printf(
      "frame_cost: split view 1200x800, median CPU per frame reduced %.4f ms (aim < 0.1), full "
      "%.4f ms (aim < 0.2); vertices %d / %d, indices %d / %d\n",
      reduced.median_ms, full.median_ms, reduced.vertices, full.vertices, reduced.indices,
      full.indices);
  return 0;
}
