#include "empty_window.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "ui/event_loop.h"

namespace kestrave::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto CADENCE = 50ms;
constexpr int SETTLE_FRAMES = 20;

class EmptyWindow : public ui::App {
 public:
  void update(ui::Frame& frame) override {
    if (++frames_ == SETTLE_FRAMES) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) frame.main_window().close();  // EOF: the measurement is over
    frame.request_repaint_after(CADENCE);
  }

 private:
  int frames_ = 0;
};

}  // namespace

int run_empty_window(const char* title) {
  ui::WindowOptions options;
  options.title = title;
  const Status status =
      ui::run_native(options, [](ui::CreationContext&) { return std::make_unique<EmptyWindow>(); });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}

}  // namespace kestrave::bench
