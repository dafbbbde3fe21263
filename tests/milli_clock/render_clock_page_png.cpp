// Writes a PNG of the whole clock page (controls and clock) as the program draws
// it, rendered headless on the CPU, to look at how it comes out:
//   render_clock_page_png OUT.png [--size WxH] [--scale S] [--view split|digital|analog]
//                         [--digital-size F] [--time HH:MM:SS.mmm] [--status waiting|ok|error]
//                         [--no-menu] [--digital-white] [--analog-black] [--inverted] [--max]
//                         [--open server|view] [--menu-white] [--long-label]
// Sizes are logical points; the image is W × S by H × S pixels. The time shown is
// 10:08:42.137 unless given; "ok" reads as a synchronisation 315 s earlier with a 12 ms
// round trip, a tracked offset and drift and a kernel that says it is in step. --no-menu leaves the clock drawings alone on the page; --max draws the
// dial in full detail.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "milli_clock/clock_panel.h"
#include "milli_clock/sync_worker.h"
#include "support/draw_reader.h"
#include "support/fake_frame.h"
#include "support/imgui_harness.h"
#include "support/soft_raster.h"
#include "support/utc_instant.h"
#include "ui/gui_scale.h"
#include "ui/panels.h"
#include "ui/theme.h"

using namespace kestrave;
using namespace std::chrono_literals;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: render_clock_page_png OUT.png [--size WxH] [--scale S]\n"
               "       [--view split|digital|analog] [--digital-size F] [--time HH:MM:SS.mmm]\n"
               "       [--status waiting|ok|error] [--no-menu] [--digital-white]\n"
               "       [--analog-black] [--inverted] [--max] [--open server|view]\n"
               "       [--menu-white] [--long-label]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string out = argv[1];
  float w = 1200, h = 800, scale = 1, digital_size = 1;
  int hh = 10, mm = 8, ss = 42, millis = 137;
  std::string view = "split", status = "waiting", open;
  DisplayFlags flags;
  bool performance_max = false;
  bool long_label = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--size" && has_value) {
      if (std::sscanf(argv[++i], "%fx%f", &w, &h) != 2) return usage();
    } else if (a == "--scale" && has_value) {
      scale = std::strtof(argv[++i], nullptr);
    } else if (a == "--view" && has_value) {
      view = argv[++i];
    } else if (a == "--digital-size" && has_value) {
      digital_size = std::strtof(argv[++i], nullptr);
    } else if (a == "--time" && has_value) {
      if (std::sscanf(argv[++i], "%d:%d:%d.%d", &hh, &mm, &ss, &millis) != 4) return usage();
    } else if (a == "--status" && has_value) {
      status = argv[++i];
    } else if (a == "--open" && has_value) {
      open = argv[++i];
    } else if (a == "--no-menu") {
      flags.menu_visible = false;
    } else if (a == "--digital-white") {
      flags.digital_white = true;
    } else if (a == "--analog-black") {
      flags.analog_white = false;
    } else if (a == "--menu-white") {
      flags.menu_white = true;
    } else if (a == "--long-label") {
      long_label = true;
    } else if (a == "--inverted") {
      flags.inverted = true;
    } else if (a == "--max") {
      performance_max = true;
    } else {
      return usage();
    }
  }

  const UtcZone utc;
  const LocalDateTime instant = at(hh, mm, ss, kestrave::ms(millis));

  auto made = harness::ImGuiHarness::create({{w * scale, h * scale}, scale, true});
  if (!made) {
    std::fprintf(stderr, "render_clock_page_png: %s\n", made.error().chain().c_str());
    return 1;
  }
  harness::ImGuiHarness& harness = *made.value();
  ImGui::SetCurrentContext(harness.context());
  // As the program sets it up: sizes scaled for the display, the dark colours.
  ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), scale);
  apply_theme(ImGui::GetStyle(), flags.menu_white, flags.inverted);

  std::vector<ServerEntry> servers = {
      {"0.system", "system"}, {"1.Google", "g"}, {"2.Cloudflare", "c"}};
  // A label longer than the server box, as a person may well give one.
  if (long_label) servers[1].label = "Primary GPS-disciplined stratum-1 reference at Frankfurt";
  std::size_t selected = status == "waiting" ? 0 : 1;
  std::uint64_t interval_secs = 600;
  float size = digital_size;
  ClockViewMode mode = view == "digital"  ? ClockViewMode::Digital
                       : view == "analog" ? ClockViewMode::Analog
                                          : ClockViewMode::Split;
  ClockSyncState state;
  if (status != "waiting") {
    state.last_sync = instant.plus(-315s);
    state.rtt_us = 12'000;
    state.next_sync = std::chrono::steady_clock::now() + 285s + 500ms;
    // A server 12.3 ms ahead, its drift known, and a kernel that claims 16 ms.
    state.tracked = TrackedClock{
        {monotonic_seconds(MonoClock::now()) - 315, 0.012345, 0.0006},
        DriftEstimate{.rate = 8.2e-6, .rate_sd = 0.1e-6, .samples = 12}};
    state.system_clock = SystemClockStatus{.readable = true, .synchronised = true,
                                           .max_error_s = 0.016};
  }
  if (status == "error") {
    state.error = "query failed";
    state.failure_reason = "no reply";
    state.failure_detail = "query failed: time-out";
  }

  testing::FakeFrame frame;
  frame.gui_scale = scale;
  LabelWidthCache label_width;
  const auto draw = [&] {
    return &harness.frame([&] {
      ui::PanelLayout layout;
      ClockPanelModel model{selected,
                            interval_secs,
                            size,
                            mode,
                            performance_max,
                            servers,
                            [&] { return state; },
                            [&] { return instant; },
                            [](ClockCommand) {},
                            label_width};
      show_clock_panel(frame, layout, flags, harness.fonts(), model);
    });
  };
  const ImDrawData* data = nullptr;
  for (int i = 0; i < 3; ++i) data = draw();  // auto-sized panels settle
  if (!open.empty()) {
    // Click the combo box's text to show its pop-up.
    const std::string current =
        open == "view" ? std::string(view_mode_text(mode)) : servers[selected].label;
    const std::vector<harness::TextRun> runs = harness::read_text(*data, harness.atlas());
    const auto run = std::find_if(runs.begin(), runs.end(),
                                  [&](const harness::TextRun& r) { return r.text == current; });
    if (run == runs.end()) {
      std::fprintf(stderr, "render_clock_page_png: no \"%s\" on the page\n", current.c_str());
      return 1;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = run->centre();
    io.MouseDown[0] = true;
    draw();
    io.MouseDown[0] = false;
    for (int i = 0; i < 3; ++i) data = draw();
  }

  int tw = 0, th = 0;
  const unsigned char* atlas = harness.atlas_rgba(&tw, &th);
  const harness::Image image = harness::rasterise(*data, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  if (Status s = harness::write_png(image, out); !s) {
    std::fprintf(stderr, "render_clock_page_png: %s\n", s.error().chain().c_str());
    return 1;
  }
  std::printf("%s: %d x %d pixels\n", out.c_str(), image.width, image.height);
  return 0;
}
