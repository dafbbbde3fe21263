#include "milli_clock/clock_panel.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <string>

#include "milli_clock/clock_panel_logic.h"
#include "milli_clock/milli_clock.h"
#include "text/program_texts.h"
#include "ui/elided_label.h"
#include "ui/flow_row.h"
#include "ui/frame.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

constexpr const char* CONTROLS_PANEL_ID = "##milli_clock_controls";
constexpr const char* CLOCK_AREA_ID = "##milli_clock_area";
constexpr const char* SERVER_COMBO_ID = "##milli_clock_server";
constexpr const char* VIEW_COMBO_ID = "##milli_clock_view";
constexpr const char* INTERVAL_FIELD_ID = "##milli_clock_interval";

constexpr float COMBO_MIN_WIDTH = 100.0f;  // points
constexpr float COMBO_MAX_WIDTH = 200.0f;
constexpr float INTERVAL_FIELD_WIDTH = 70.0f;

// The widest of `labels` in the current font.
template <class Labels>
float widest_text(const Labels& labels) {
  float text = 0.0f;
  for (const auto& label : labels) text = std::max(text, ui::text_width(label));
  return text;
}

// Wide enough for text `text` wide and the arrow, within bounds: a long label is
// cut short rather than pushing the rest of the row away.
float combo_width(float text, float scale) {
  const float w = text + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
  return std::clamp(w, COMBO_MIN_WIDTH * scale, COMBO_MAX_WIDTH * scale);
}

// The text room of a combo box `width` wide beside its arrow.
float combo_text_room(float width) {
  return width - ImGui::GetStyle().FramePadding.x * 2.0f - ImGui::GetFrameHeight();
}

float server_combo_width(ClockPanelModel& m, float scale) {
  LabelWidthCache& cache = m.server_label_width;
  if (cache.font != ImGui::GetFont() || cache.font_size != ImGui::GetFontSize()) {
    std::vector<std::string_view> labels;
    labels.reserve(m.servers.size());
    for (const ServerEntry& s : m.servers) labels.push_back(s.label);
    cache = {ImGui::GetFont(), ImGui::GetFontSize(), widest_text(labels)};
  }
  return combo_width(cache.width, scale);
}

void server_combo(ClockPanelModel& m, float width) {
  const std::size_t before = m.selected;
  // An index past the list means its last entry, as for the worker.
  const ServerEntry& current = m.servers[std::min(before, m.servers.size() - 1)];
  const std::string shown =
      ui::elide_to_width(current.label, combo_text_room(width), ui::text_width);
  ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo(SERVER_COMBO_ID, shown.c_str());
  if (!open && shown.size() != current.label.size()) ui::hover_text(current.label.c_str());
  if (open) {
    for (std::size_t i = 0; i < m.servers.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool is_selected = i == m.selected;
      if (ImGui::Selectable(m.servers[i].label.c_str(), is_selected)) m.selected = i;
      if (is_selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (m.selected != before) m.send(ClockCommand{ClockCommand::SelectServer{m.selected}});
}

std::array<std::string_view, CLOCK_VIEW_MODES.size()> view_labels() {
  std::array<std::string_view, CLOCK_VIEW_MODES.size()> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = view_mode_text(CLOCK_VIEW_MODES[i]);
  return labels;
}

void view_combo(ClockPanelModel& m, float width) {
  const ClockViewMode before = m.view_mode;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(VIEW_COMBO_ID, std::string(view_mode_text(m.view_mode)).c_str())) {
    for (const ClockViewMode mode : CLOCK_VIEW_MODES) {
      const bool is_selected = mode == m.view_mode;
      if (ImGui::Selectable(std::string(view_mode_text(mode)).c_str(), is_selected)) {
        m.view_mode = mode;
      }
      if (is_selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  // Every view starts at the readout's own size.
  if (m.view_mode != before) m.size = 1.0f;
}

// The percentage sits in a slot as wide as the widest, so that "+" stays under
// the pointer while the number of digits changes.
float percent_slot() {
  return ui::text_width("300%");
}

float size_controls_width() {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  return ui::text_width("Size") + gap + ui::button_width(texts::SIZE_DOWN) + gap + percent_slot() +
         gap + ui::button_width("+");
}

// `drawn` is the size the readout is drawn at, which the window's width may hold
// below `m.size`: it is what the label shows and what "−" steps down from, and
// "+" rests while the readout cannot grow. Outside the digital view, which
// alone has a size, the controls keep their place but rest.
void size_controls(ClockPanelModel& m, float drawn) {
  const bool digital = m.view_mode == ClockViewMode::Digital;
  if (!digital) drawn = 1.0f;
  ImGui::BeginDisabled(!digital);
  ui::label("Size");
  ImGui::SameLine();
  if (ImGui::Button(texts::SIZE_DOWN)) m.size = step_size(std::min(m.size, drawn), -1);
  ImGui::SameLine();
  const std::string percent = size_percent_text(std::min(m.size, drawn));
  const float slot = percent_slot();
  const float x = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x + std::max(0.0f, (slot - ui::text_width(percent)) * 0.5f));
  ui::label(percent);
  ImGui::SameLine(x + slot + ImGui::GetStyle().ItemSpacing.x);
  // Applied after the label: the label shows it from the next frame on.
  ImGui::BeginDisabled(digital && !readout_can_grow(m.size, drawn));
  if (ImGui::Button("+")) m.size = step_size(m.size, +1);
  ImGui::EndDisabled();
  ImGui::EndDisabled();
}

// Every change of the interval makes the worker synchronise at once: the field
// applies what was typed once, when the edit ends.
void interval_field(ClockPanelModel& m, float width) {
  if (ui::whole_number_field(INTERVAL_FIELD_ID, m.interval_secs, width, clamp_panel_interval)) {
    m.send(ClockCommand{ClockCommand::SetInterval{m.interval_secs}});
  }
}

void status(const StatusLine& line, bool light_panel) {
  // Never wider than the panel: cut short, whole when hovered.
  const float room = ImGui::GetContentRegionAvail().x;
  const std::string shown = ui::elide_to_width(line.text, room, ui::text_width);
  if (line.kind == StatusLine::Kind::Normal) {
    ui::label(shown);
  } else {
    ui::coloured_label(shown, status_colour(line.kind, light_panel));
  }
  if (ImGui::IsItemHovered()) {
    std::string hover = shown.size() != line.text.size() ? line.text : std::string();
    if (!line.hover.empty() && line.text.find(line.hover) == std::string::npos) {
      hover += (hover.empty() ? "" : "\n") + line.hover;
    }
    if (!hover.empty()) ImGui::SetTooltip("%s", hover.c_str());
  }
}

// `text` on a line of its own, cut short to the panel's width and whole when hovered.
void whole_line(const std::string& text, std::optional<ImU32> colour) {
  const float room = ImGui::GetContentRegionAvail().x;
  const std::string shown = ui::elide_to_width(text, room, ui::text_width);
  if (colour) {
    ui::coloured_label(shown, *colour);
  } else {
    ui::label(shown);
  }
  if (shown.size() != text.size() && ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", text.c_str());
  }
}

// The controls go on to the next line where the window is too narrow for them;
// the status line, the one that says whether the clock is in step, comes last
// and gets a line of its own rather than being cut.
void controls_row(ClockPanelModel& m, float scale, bool light_panel, float drawn_size) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  ui::FlowRow row;

  const float server_width = server_combo_width(m, scale);
  row.place(ui::text_width("NTP Server:") + gap + server_width);
  ui::label("NTP Server:");
  ImGui::SameLine();
  server_combo(m, server_width);

  const float view_width = combo_width(widest_text(view_labels()), scale);
  row.place(ui::text_width("View:") + gap + view_width);
  ui::label("View:");
  ImGui::SameLine();
  view_combo(m, view_width);

  row.place(size_controls_width(), -1.0f, true);
  size_controls(m, drawn_size);

  row.place(ui::button_width("Sync Now"), -1.0f, true);
  if (ImGui::Button("Sync Now")) m.send(ClockCommand{ClockCommand::SyncNow{}});

  const float field_width = INTERVAL_FIELD_WIDTH * scale;
  row.place(ui::text_width("Interval(s)") + gap + field_width, gap + 12.0f * scale);
  ui::label("Interval(s)");
  ImGui::SameLine();
  interval_field(m, field_width);

  const ClockSyncState state = m.sync_state();
  const StatusLine line = status_line(state, std::chrono::steady_clock::now());
  row.place(ui::text_width(line.text));
  status(line, light_panel);

  // Under it, each on a line of its own: how far off this computer is and how
  // sure, and what the system's own time service says.
  const double now_s = monotonic_seconds(MonoClock::now());
  const std::optional<TrackedOffset> measured = tracked_offset(state, now_s);
  if (measured) whole_line(tracking_line(state, now_s), std::nullopt);
  if (state.system_clock) {
    const SystemClockLine system = system_clock_line(*state.system_clock, measured);
    whole_line(system.text, system.contradicted
                                ? std::optional(status_colour(StatusLine::Kind::Error, light_panel))
                                : std::nullopt);
  }
}

void clock_area(const ClockPanelModel& m, const DisplayFlags& flags, const FontSet& fonts,
                float scale) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.x <= 0.0f || avail.y <= 0.0f) return;
  ImGui::Dummy(avail);
  const ClockAreaLayout layout = clock_area_layout(
      m.view_mode, {origin, {origin.x + avail.x, origin.y + avail.y}}, scale, m.size);
  const ClockUi ui{*ImGui::GetWindowDrawList(), fonts};
  const LocalDateTime now = m.corrected_now();
  if (layout.readout) {
    draw_digital_readout(ui, *layout.readout, now, digital_palette(flags), layout.readout_size);
  }
  if (layout.dial_area && layout.dial_area->height() > 0.0f) {
    draw_analog_dial(ui, layout.dial_square, *layout.dial_area, now, dial_palette(flags),
                     !m.performance_max, m.dial_pixels);
  }
}

}  // namespace

void show_clock_panel(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                      const FontSet& fonts, ClockPanelModel& model) {
  if (model.performance_max) {
    frame.request_repaint();
  } else {
    frame.request_repaint_after(view_cadence(model.view_mode));
  }
  const float s = frame.scale();

  if (flags.menu_visible) {
    layout.begin_top_panel(CONTROLS_PANEL_ID);
    ImGui::Dummy(ImVec2(0.0f, 6.0f * s));
    // The size the readout will be drawn at in the clock area, as wide as the window.
    const ImVec2 free(layout.free_max().x - layout.free_min().x,
                      layout.free_max().y - layout.free_min().y);
    // The panel takes some of that height: in a window that low, "+" may still
    // offer a size the readout cannot reach.
    const float drawn = fit_readout_line(fonts, free.x, free.y, model.size).drawn_size;
    controls_row(model, s, uses_light_colours(flags.menu_white, flags.inverted), drawn);
    ImGui::Dummy(ImVec2(0.0f, 4.0f * s));
    layout.end_top_panel();  // its lower edge is the bar's one rule
  }

  // The readout and the dial paint every pixel of the area with their own
  // backgrounds: a panel fill below them would only be painted over.
  layout.begin_central_panel(CLOCK_AREA_ID, {.margin = 0.0f, .no_fill = true});
  clock_area(model, flags, fonts, s);
  layout.end_central_panel();
}

void MilliClock::show(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                      const FontSet& fonts) {
  ClockPanelModel model{selected,
                        interval_secs,
                        size,
                        view_mode,
                        performance_max,
                        servers(),
                        [this] { return sync_state(); },
                        [this] { return corrected_now(); },
                        [this](ClockCommand c) { send(std::move(c)); },
                        server_label_width_,
                        &dial_pixels_};
  show_clock_panel(frame, layout, flags, fonts, model);
}

}  // namespace kestrave
