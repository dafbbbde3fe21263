#include "milli_clock/clock_panel.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "milli_clock/clock_panel_logic.h"
#include "milli_clock/milli_clock.h"
#include "text/program_texts.h"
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
constexpr float COMBO_MAX_WIDTH = 320.0f;
constexpr float INTERVAL_FIELD_WIDTH = 70.0f;
// Drag speed of the interval field: units per point of mouse travel.
constexpr float INTERVAL_DRAG_PER_POINT = 0.25f;

// The widest of `labels` in the current font.
template <class Labels>
float widest_text(const Labels& labels) {
  float text = 0.0f;
  for (const auto& label : labels) {
    const std::string_view l(label);
    text = std::max(text, ImGui::CalcTextSize(l.data(), l.data() + l.size()).x);
  }
  return text;
}

// Wide enough for text `text` wide and the arrow, within bounds.
float combo_width(float text, float scale) {
  const float w = text + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
  return std::clamp(w, COMBO_MIN_WIDTH * scale, COMBO_MAX_WIDTH * scale);
}

void server_combo(ClockPanelModel& m, float scale) {
  const std::size_t before = m.selected;
  // An index past the list means its last entry, as for the worker.
  const ServerEntry& current = m.servers[std::min(before, m.servers.size() - 1)];
  LabelWidthCache& cache = m.server_label_width;
  if (cache.font != ImGui::GetFont() || cache.font_size != ImGui::GetFontSize()) {
    std::vector<std::string_view> labels;
    labels.reserve(m.servers.size());
    for (const ServerEntry& s : m.servers) labels.push_back(s.label);
    cache = {ImGui::GetFont(), ImGui::GetFontSize(), widest_text(labels)};
  }
  ImGui::SetNextItemWidth(combo_width(cache.width, scale));
  if (ImGui::BeginCombo(SERVER_COMBO_ID, current.label.c_str())) {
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

void view_combo(ClockPanelModel& m, float scale) {
  const ClockViewMode before = m.view_mode;
  std::array<std::string_view, CLOCK_VIEW_MODES.size()> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = view_mode_text(CLOCK_VIEW_MODES[i]);
  ImGui::SetNextItemWidth(combo_width(widest_text(labels), scale));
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

void size_controls(ClockPanelModel& m) {
  ui::vertical_separator();
  ImGui::AlignTextToFramePadding();
  ui::label("Size");
  ImGui::SameLine();
  if (ImGui::Button(texts::SIZE_DOWN)) m.size = step_size(m.size, -1);
  // The percentage sits in a fixed slot so that "+" stays under the pointer
  // while the number of digits changes.
  ImGui::SameLine();
  const std::string percent = size_percent_text(m.size);
  const float slot = ImGui::CalcTextSize("300%").x;
  const float x = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x + std::max(0.0f, (slot - ImGui::CalcTextSize(percent.c_str()).x) * 0.5f));
  ui::label(percent);
  ImGui::SameLine(x + slot + ImGui::GetStyle().ItemSpacing.x);
  // Applied after the label: the label shows it from the next frame on.
  if (ImGui::Button("+")) m.size = step_size(m.size, +1);
}

void interval_field(ClockPanelModel& m, float scale) {
  const std::uint64_t before = m.interval_secs;
  // Bounds given to the drag keep it from wrapping below zero; typed values are
  // clamped after the field.
  const std::uint64_t lo = clamp_panel_interval(0);
  const std::uint64_t hi = clamp_panel_interval(UINT64_MAX);
  ImGui::SetNextItemWidth(INTERVAL_FIELD_WIDTH * scale);
  ImGui::DragScalar(INTERVAL_FIELD_ID, ImGuiDataType_U64, &m.interval_secs,
                    INTERVAL_DRAG_PER_POINT / scale, &lo, &hi);
  m.interval_secs = clamp_panel_interval(m.interval_secs);
  if (m.interval_secs != before) {
    m.send(ClockCommand{ClockCommand::SetInterval{m.interval_secs}});
  }
}

void status(ClockPanelModel& m, bool light_panel) {
  const StatusLine line = status_line(m.sync_state(), std::chrono::steady_clock::now());
  if (line.kind == StatusLine::Kind::Normal) {
    ui::label(line.text);
    return;
  }
  ui::coloured_label(line.text, status_colour(line.kind, light_panel));
}

void controls_row(ClockPanelModel& m, float scale, bool light_panel) {
  ImGui::AlignTextToFramePadding();
  ui::label("NTP Server:");
  ImGui::SameLine();
  server_combo(m, scale);
  ImGui::SameLine();
  ui::label("View:");
  ImGui::SameLine();
  view_combo(m, scale);
  if (m.view_mode == ClockViewMode::Digital) size_controls(m);
  ui::vertical_separator();
  if (ImGui::Button("Sync Now")) m.send(ClockCommand{ClockCommand::SyncNow{}});
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 12.0f * scale);
  ui::label("Interval(s)");
  ImGui::SameLine();
  interval_field(m, scale);
  ImGui::SameLine();
  status(m, light_panel);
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
                     !m.performance_max);
  }
}

}  // namespace

void show_clock_panel(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                      const FontSet& fonts, ClockPanelModel& model) {
  if (model.performance_max) {
    frame.request_repaint();
  } else {
    frame.request_repaint_after(model.view_mode == ClockViewMode::Split ? 50ms : 33ms);
  }
  const float s = frame.scale();

  if (flags.menu_visible) {
    layout.begin_top_panel(CONTROLS_PANEL_ID);
    ImGui::Dummy(ImVec2(0.0f, 6.0f * s));
    controls_row(model, s, uses_light_colours(flags.menu_white, flags.inverted));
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
                        server_label_width_};
  show_clock_panel(frame, layout, flags, fonts, model);
}

}  // namespace kestrave
