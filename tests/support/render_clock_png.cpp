// Writes a PNG of the clock drawings as the clock page lays them out, rendered
// headless on the CPU, to look at how they come out:
//   render_clock_png OUT.png [--size WxH] [--scale S] [--time HH:MM:SS.mmm]
//                    [--view split|digital|analog] [--digital-size F]
//                    [--light-readout] [--dark-dial] [--reduced]
// Sizes are logical points; the image is W × S by H × S pixels.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "clock/palettes.h"
#include "support/imgui_harness.h"
#include "support/soft_raster.h"

using namespace kestrave;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: render_clock_png OUT.png [--size WxH] [--scale S] [--time HH:MM:SS.mmm]\n"
               "       [--view split|digital|analog] [--digital-size F] [--light-readout]\n"
               "       [--dark-dial] [--reduced]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string out = argv[1];
  float w = 1200, h = 800, scale = 1, digital_size = 1;
  int hh = 10, mm = 8, ss = 42, ms = 137;
  std::string view = "split";
  bool light_readout = false, dark_dial = false, reduced = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--size" && has_value) {
      if (std::sscanf(argv[++i], "%fx%f", &w, &h) != 2) return usage();
    } else if (a == "--scale" && has_value) {
      scale = std::strtof(argv[++i], nullptr);
    } else if (a == "--time" && has_value) {
      if (std::sscanf(argv[++i], "%d:%d:%d.%d", &hh, &mm, &ss, &ms) != 4) return usage();
    } else if (a == "--view" && has_value) {
      view = argv[++i];
    } else if (a == "--digital-size" && has_value) {
      digital_size = std::strtof(argv[++i], nullptr);
    } else if (a == "--light-readout") {
      light_readout = true;
    } else if (a == "--dark-dial") {
      dark_dial = true;
    } else if (a == "--reduced") {
      reduced = true;
    } else {
      return usage();
    }
  }

  // The picture shows the time given, whatever the local zone.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::int64_t day = 1'699'920'000;  // a midnight, UTC
  const LocalDateTime instant = LocalDateTime::from_unix_ns(
      (day + hh * 3600 + mm * 60 + ss) * 1'000'000'000LL + ms * 1'000'000LL);

  auto harness = harness::ImGuiHarness::create({{w * scale, h * scale}, scale, true});
  if (!harness) {
    std::fprintf(stderr, "render_clock_png: %s\n", harness.error().chain().c_str());
    return 1;
  }
  const FontSet& fonts = harness.value()->fonts();
  const DigitalPalette& digital = light_readout ? kLightDigitalPalette : kDarkDigitalPalette;
  const DialPalette& dial = dark_dial ? kDarkDialPalette : kLightDialPalette;

  const ImDrawData& data = harness.value()->canvas_frame([&](ImDrawList& list) {
    const ClockUi ui{list, fonts};
    const float W = w * scale, H = h * scale;
    const auto draw_dial = [&](Rect area) {
      const float side = 0.85f * std::min(area.width(), area.height());
      const ImVec2 c = area.centre();
      const Rect square = {{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
      draw_analog_dial(ui, square, area, instant, dial, reduced);
    };
    if (view == "digital") {
      draw_digital_readout(ui, {{0, 0}, {W, H}}, instant, digital, digital_size);
    } else if (view == "analog") {
      draw_dial({{0, 0}, {W, H}});
    } else {
      const float strip = std::max(0.25f * h, 80.0f) * scale;
      draw_digital_readout(ui, {{0, 0}, {W, strip}}, instant, digital, 1.0f);
      draw_dial({{0, strip}, {W, H}});
    }
  });

  int tw = 0, th = 0;
  const unsigned char* atlas = harness.value()->atlas_rgba(&tw, &th);
  const harness::Image image = harness::rasterise(data, atlas, tw, th, IM_COL32(0, 0, 0, 255));
  if (Status s = harness::write_png(image, out); !s) {
    std::fprintf(stderr, "render_clock_png: %s\n", s.error().chain().c_str());
    return 1;
  }
  std::printf("%s: %d x %d pixels, atlas %d x %d\n", out.c_str(), image.width, image.height, tw,
              th);
  return 0;
}
