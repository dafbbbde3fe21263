#include "main/options_window.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

constexpr float WIDTH = 420;
constexpr float HEIGHT = 360;
constexpr float CORNER_INSET = 16;

ui::WindowLevel level_for(bool always_on_top) {
  return always_on_top ? ui::WindowLevel::AlwaysOnTop : ui::WindowLevel::Normal;
}

// A row of two radio buttons for one base colour, "Black" then "White" in every
// row, in two columns at `columns` (window coordinates); true when it changed.
bool colour_row(const char* label, const float (&columns)[2], bool& white) {
  ImGui::PushID(label);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    const bool option = i == 1;
    ImGui::SameLine(columns[i]);
    if (ImGui::RadioButton(option ? "White" : "Black", white == option) && white != option) {
      white = option;
      changed = true;
    }
  }
  ImGui::PopID();
  return changed;
}

}  // namespace

bool show_options_window(ui::Frame& frame, bool first_frame, OptionsState state) {
  // The drawing below runs with the options window's own context current.
  ImGuiStyle& main_style = ImGui::GetStyle();
  ui::WindowControl& main_window = frame.main_window();

  ui::SecondaryWindowSpec spec;
  spec.title = "Options";
  spec.width = WIDTH;
  spec.height = HEIGHT;
  spec.resizable = true;
  spec.decorated = true;
  if (first_frame) {
    const ui::ScreenRect main = main_window.outer_rect().value_or(main_window.inner_rect());
    spec.x = main.right - CORNER_INSET - WIDTH;
    spec.y = main.top + CORNER_INSET;
    spec.start_hidden = true;
    spec.focus = true;
  }

  bool closed = false;
  frame.show_secondary_window(OPTIONS_VIEWPORT_ID, spec, [&](ui::SecondaryFrame& options) {
    ui::WindowControl& window = options.window();
    if (first_frame) {
      // Created hidden: it shows up already placed, on its level and focused.
      window.set_level(level_for(state.always_on_top));
      window.set_visible(true);
      window.focus();
    }
    if (options.close_requested()) {
      window.close();
      closed = true;
    }
    ui::PanelLayout layout;
    layout.begin_central_panel("options");
    draw_options_contents(state, main_window, window, main_style);
    layout.end_central_panel();
  });
  return closed;
}

void draw_options_contents(OptionsState state, ui::WindowControl& main_window,
                           ui::WindowControl& options_window, ImGuiStyle& main_style) {
  if (ImGui::Checkbox("On Top", &state.always_on_top)) {
    const ui::WindowLevel level = level_for(state.always_on_top);
    main_window.set_level(level);
    // Kept on the main window's level, or it would vanish behind it.
    options_window.set_level(level);
    options_window.focus();
  }
  ImGui::Separator();

  if (ImGui::Checkbox("fix", &state.frameless)) main_window.set_decorated(!state.frameless);
  ui::hover_text("Hide the window's title bar and border");
  ImGui::Separator();

  bool enabled = state.schedule.enabled;
  if (ImGui::Checkbox("Anti Burn-in", &enabled)) {
    if (enabled) {
      const auto now = MonoClock::now();
      state.schedule.switch_on(now, LocalDateTime::now());
    } else {
      state.schedule.switch_off();
    }
  }
  ui::hover_text("Invert colors on schedule");
  if (state.schedule.enabled && state.schedule.next_check) {
    // Monotonic time has no time of day: the wait from now, on the wall clock,
    // to the nearest second (the two clocks are read a moment apart).
    const LocalDateTime next = LocalDateTime::now().plus(
        *state.schedule.next_check - MonoClock::now() + std::chrono::milliseconds(500));
    ImGui::Indent(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextDisabled("next inversion at %s", next.format_hms().c_str());
    ImGui::Unindent(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
  }
  ImGui::Separator();

  ImGui::TextUnformatted("Base Colors");
  // The radio buttons of the three rows line up in two columns.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float label_width =
      std::max({ImGui::CalcTextSize("Digital").x, ImGui::CalcTextSize("Analog").x,
                ImGui::CalcTextSize("Menu").x});
  const float radio_width =
      ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
      std::max(ImGui::CalcTextSize("Black").x, ImGui::CalcTextSize("White").x);
  const float first = style.WindowPadding.x + label_width + 2 * style.ItemSpacing.x;
  const float columns[2] = {first, first + radio_width + 2 * style.ItemSpacing.x};
  DisplayFlags& flags = state.flags;
  colour_row("Digital", columns, flags.digital_white);
  colour_row("Analog", columns, flags.analog_white);
  if (colour_row("Menu", columns, flags.menu_white)) {
    apply_theme(main_style, flags.menu_white, flags.inverted);
    // This window takes the main window's colours every frame; from now on
    // rather than from the next frame.
    if (&ImGui::GetStyle() != &main_style) {
      apply_theme(ImGui::GetStyle(), flags.menu_white, flags.inverted);
    }
  }
}

}  // namespace kestrave
