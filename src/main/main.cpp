#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_file.h"
#include "fonts/font_shelf.h"
#include "main/clock_app.h"
#include "main/command_line.h"
#include "main/window_icon.h"
#include "ui/event_loop.h"
#include "ui/report_console.h"

namespace {

// The main window draws the clocks and gets their size ladders; the options
// window only needs text.
class ProgramFonts final : public kestrave::ui::FontProvider {
 public:
  explicit ProgramFonts(kestrave::FontShelf& shelf) : shelf_(shelf) {}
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

// The server labels and hosts the pages will show: the fonts need their glyphs
// before the first frame, and the settings file is read only at start.
std::vector<std::string> settings_texts() {
  std::vector<std::string> texts;
  if (auto servers = kestrave::load_server_list(true)) {
    for (const kestrave::ServerEntry& s : servers.value()) {
      texts.push_back(s.label);
      texts.push_back(s.host);
    }
  }
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrave;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine command = parse_command_line(args);
  if (command.action != CommandAction::Run) ui::attach_report_console();
  switch (command.action) {
    case CommandAction::Run:
      break;
    case CommandAction::PrintVersion:
      std::printf("%s\n", version_line().c_str());
      return EXIT_REPORTED;
    case CommandAction::PrintHelp:
      std::fputs(usage_text().c_str(), stdout);
      return EXIT_REPORTED;
    case CommandAction::UsageError:
      std::fprintf(stderr, "kestrave: %s\n\n%s", command.message.c_str(), usage_text().c_str());
      return EXIT_USAGE;
  }

  // Without a settings file the program still runs on its built-in servers.
  (void)ensure_settings_file();

  ui::WindowOptions options;
  options.title = "Kestrave";
  options.width = 1200;
  options.height = 800;
  options.resizable = true;
  options.decorated = true;
  options.icon = prepare_window_icon();

  std::vector<std::string> texts = settings_texts();
  // Looked up on the shelf's thread, with the first atlas, while the window opens.
  FontShelf shelf(
      [texts] {
        return find_font_files(std::vector<std::string_view>(texts.begin(), texts.end()));
      },
      texts);
  ProgramFonts fonts(shelf);
  options.fonts = &fonts;

  Status status = ui::run_native(options, [&shelf](ui::CreationContext& context) {
    ClockAppParts parts;
    parts.fonts = [&shelf] { return shelf.find(ImGui::GetIO().Fonts); };
    return std::make_unique<ClockApp>(context, std::move(parts));
  });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().chain().c_str());
    return 1;
  }
  return 0;
}
