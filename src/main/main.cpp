#include <cstdio>
#include <memory>

#include "config/settings_file.h"
#include "main/clock_app.h"
#include "main/window_icon.h"
#include "ui/event_loop.h"

int main() {
  using namespace kestrave;
  // Without a settings file the program still runs on its built-in servers.
  (void)ensure_settings_file();

  ui::WindowOptions options;
  options.title = "Kestrave";
  options.width = 1200;
  options.height = 800;
  options.resizable = true;
  options.decorated = true;
  options.icon = prepare_window_icon();

  Status status = ui::run_native(
      options, [](ui::CreationContext& context) { return std::make_unique<ClockApp>(context); });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}
