#include "compare_page/comparison_page.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "compare/server_comparison.h"
#include "compare/time_of_day.h"
#include "compare_page/card_grid.h"
#include "compare_page/card_texts.h"
#include "compare_page/consensus_display.h"
#include "compare_page/page_colours.h"
#include "compare_page/server_card.h"
#include "compare_page/stats_table.h"
#include "text/program_texts.h"
#include "text/truncate.h"
#include "ui/elided_label.h"
#include "ui/flow_row.h"
#include "ui/frame.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace kestrave {
namespace {

constexpr float PAGE_MARGIN = 8.0f;
constexpr const char* START_HINT = "Press Manual NTP Update to start a run";
// The least the charts are given, in points: a plot of about 160 with its axes,
// captions and legend, whatever the page's height (it scrolls beyond).
constexpr float CHARTS_LEAST_HEIGHT = 300.0f;
// The Stats table shows at least this many rows (or every server, when fewer).
constexpr std::size_t STATS_LEAST_ROWS = 3;
// The share of the page's visible height the Stats table takes at most, unless
// its least rows need more.
constexpr float STATS_SHARE = 0.4f;
constexpr float CHART_GAP = 8.0f;
constexpr float SNAPSHOT_FONT_POINTS = 12.0f;
constexpr std::size_t SNAPSHOT_LABEL_CHARS = 14;

// A field for a whole number from 1 to `max`, applied when its edit ends.
template <std::uint32_t MAX>
void count_field(const char* id, std::uint32_t& value, float width) {
  std::uint64_t v = value;
  if (ui::whole_number_field(id, v, width, [](std::uint64_t typed) {
        return std::clamp<std::uint64_t>(typed, 1, MAX);
      })) {
    value = static_cast<std::uint32_t>(v);
  }
}

}  // namespace

std::map<std::string, ImU32> line_colours(const std::vector<ServerEntry>& servers) {
  std::vector<std::string_view> labels;
  for (const ServerEntry& s : servers) {
    if (std::find(labels.begin(), labels.end(), s.label) == labels.end()) labels.push_back(s.label);
  }
  const std::vector<ImU32> colours = chart_name_colours(labels);
  std::map<std::string, ImU32> by_label;
  for (std::size_t i = 0; i < labels.size(); ++i) by_label.emplace(labels[i], colours[i]);
  return by_label;
}

std::vector<std::pair<std::string, std::string>> snapshot_rows(
    const std::vector<ServerEntry>& servers, const TimeSnapshot& snapshot) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("System", format_time_of_day(snapshot.taken_at));
  for (const ServerEntry& s : servers) {
    const auto it = snapshot.server_times.find(s.label);
    if (it == snapshot.server_times.end()) continue;
    // The server's own estimated time: its hours and seconds may differ from the
    // system's when the offset is large.
    rows.emplace_back(truncate_with_ellipsis(s.label, SNAPSHOT_LABEL_CHARS),
                      format_time_of_day(it->second));
  }
  return rows;
}

void draw_snapshot_box(const std::vector<ServerEntry>& servers, const TimeSnapshot& snapshot,
                       float scale, ImFont* monospace, bool light) {
  // Drawn first, filled behind once its size is known: an opaque box of its own
  // between the cards and what follows, never over a chart.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float pad = 4 * scale;
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + pad, ImGui::GetCursorPosY() + pad));
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, page_colour(COMPARE_BRIGHT, light));
  const std::string title = snapshot_title(snapshot);
  ImGui::TextUnformatted(title.c_str());
  if (monospace) ImGui::PushFont(monospace);
  ImGui::SetWindowFontScale(SNAPSHOT_FONT_POINTS * scale / ImGui::GetFont()->FontSize);
  // Server and time side by side, as many to a line as fit.
  ui::FlowRow row(pad);  // inside the box's inner margin
  const float column_gap = 16 * scale;
  for (const auto& [name, time] : snapshot_rows(servers, snapshot)) {
    const std::string cell = name + "  " + time;
    row.place(ui::text_width(cell), column_gap);
    ImGui::TextUnformatted(cell.c_str());
  }
  ImGui::SetWindowFontScale(1.0f);
  if (monospace) ImGui::PopFont();
  ImGui::PopStyleColor();
  ImGui::EndGroup();
  const ImVec2 min(ImGui::GetItemRectMin().x - pad, ImGui::GetItemRectMin().y - pad);
  const ImVec2 max(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x,
                   ImGui::GetItemRectMax().y + pad);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(min, max, page_colour(COMPARE_SNAPSHOT_FILL, light));
  dl->AddRect(min, max, page_colour(COMPARE_SNAPSHOT_BORDER, light));
  dl->ChannelsMerge();
  ImGui::Dummy(ImVec2(0, pad));
}

std::string sample_time_text(const ComparisonSample& sample) {
  if (sample.server_transmit == WallClock::time_point{}) return {};
  // The server's time of its answer, less its offset: the local time of the sample.
  const auto local = sample.server_transmit - std::chrono::duration_cast<WallClock::duration>(
                                                  std::chrono::duration<double>(sample.offset_s));
  return format_time_of_day(LocalDateTime::from_system(local));
}

std::string snapshot_title(const TimeSnapshot& snapshot) {
  return "Time snapshot at " + snapshot.taken_at.format_hms() + " (every 10 s)";
}

bool ComparisonCharts::draw(const std::vector<ServerEntry>& servers, const HistoryMap& histories,
                            std::uint64_t revision, float scale,
                            std::span<const ChartBandPoint> consensus,
                            const std::vector<std::pair<double, std::string>>& markers,
                            const ComparisonVerdict* verdict, bool light) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float cell_w = std::max(avail.x - CHART_GAP * scale, 0.0f) * 0.5f;
  const ImVec2 cell(cell_w, avail.y);
  if (cell.x < 1 || cell.y < 1) return false;
  // Both charts keep their lines until the data they come from changes.
  const bool new_lines = lines_.changed(revision);

  // In the dark style, the dark theme the charts' colours were made for; in the
  // light one, the window's own.
  ImGuiStyle& style = ImGui::GetStyle();
  const auto saved = std::to_array(style.Colors);
  if (!light) ImGui::StyleColorsDark(&style);

  bool x_changed = false;
  // Named in the legend only where there is something of it to see.
  const bool agreed_once =
      new_lines && std::any_of(consensus.begin(), consensus.end(),
                               [](const ChartBandPoint& p) { return std::isfinite(p.mid); });
  // Lines in the cards' order, each in the colour its label gives it: the cards'
  // swatches and the legend agree, whatever other servers there are.
  const std::map<std::string, ImU32> colours =
      new_lines ? line_colours(servers) : std::map<std::string, ImU32>();
  // A server far from the others flattens the lines of those that agree: the
  // offset chart's range is theirs.
  const auto agrees = [&](const std::string& label) {
    if (verdict == nullptr) return true;
    const VerdictState state = verdict->of(label).state;
    return state == VerdictState::Trusted || state == VerdictState::Undecided;
  };
  const auto add_lines = [&](LineChart& chart, double ComparisonSample::*field,
                             bool with_consensus) {
    chart.clear_data();
    for (const auto& [x, label] : markers) chart.add_x_marker(x, label);
    if (with_consensus && agreed_once) {
      chart.add_band(CONSENSUS_NAME, page_colour(COMPARE_BRIGHT, light), consensus.size(),
                     [&](std::size_t i) { return consensus[i]; });
    }
    std::vector<const ServerHistory*> lines;
    for (const ServerEntry& server : servers) {
      const auto it = histories.find(server.label);
      if (it == histories.end()) continue;
      const ServerHistory& h = it->second;
      if (std::find(lines.begin(), lines.end(), &h) != lines.end()) continue;  // a shared label
      if (!h.samples.empty()) {
        chart.add_line(
            server.label, h.samples.size(),
            [&](std::size_t i) {
              return ChartPoint{static_cast<double>(i), h.samples[i].*field * 1000};
            },
            colours.at(server.label), !with_consensus || agrees(server.label));
      } else if (h.last) {
        chart.add_line(
            server.label, 1,
            [&](std::size_t) {
              return ChartPoint{0, (*h.last).*field * 1000};
            },
            colours.at(server.label), !with_consensus || agrees(server.label));
      } else {
        continue;
      }
      lines.push_back(&h);
    }
    chart.set_readout("ms", [lines](std::size_t line, std::size_t point) {
      const ServerHistory& h = *lines[line];
      const ComparisonSample& sample = h.samples.empty() ? *h.last : h.samples[point];
      return sample_time_text(sample);
    });
  };
  const auto chart_cell = [&](const char* id, LineChart& chart, const char* y_label,
                              double ComparisonSample::*field, bool with_consensus) {
    ImGui::BeginChild(id, cell, false, ImGuiWindowFlags_NoScrollbar);
    const ImVec2 inner(cell.x * 0.95f, cell.y * 0.95f);
    ImGui::SetCursorPos(ImVec2((cell.x - inner.x) * 0.5f, (cell.y - inner.y) * 0.5f));
    // Both charts show the same samples side by side: they zoom and pan x together.
    chart.set_view({x_view_, chart.view().y});
    // Over the page's fill: the child areas in between have no background.
    chart.begin(id, inner, y_label, scale, page_colour(COMPARE_PAGE_FILL, light));
    chart.set_x_axis("Sample", true);
    if (new_lines) add_lines(chart, field, with_consensus);
    chart.end();
    if (empty_hint != nullptr) {
      const ChartRect& plot = chart.plot_rect();
      const ImVec2 size = ImGui::CalcTextSize(empty_hint);
      if (plot.width() >= size.x && plot.height() >= size.y) {
        ImGui::GetWindowDrawList()->AddText(ImVec2(std::round(plot.centre().x - size.x * 0.5f),
                                                   std::round(plot.centre().y - size.y * 0.5f)),
                                            page_colour(COMPARE_NO_DATA, light), empty_hint);
      }
    }
    x_changed = x_changed || chart.view().x != x_view_;
    x_view_ = chart.view().x;
    ImGui::EndChild();
  };

  chart_cell("offset_plot", offset_, "Offset (ms)", &ComparisonSample::offset_s, true);
  ImGui::SameLine(0, CHART_GAP * scale);
  chart_cell("delay_plot", delay_, "Delay (ms)", &ComparisonSample::delay_s, false);

  std::copy(saved.begin(), saved.end(), style.Colors);
  return x_changed;
}

void ComparisonPage::show(ui::Frame& frame, ui::PanelLayout& layout, const DisplayFlags& flags,
                          ImFont* monospace, ImFont* heading) {
  using namespace std::chrono_literals;
  if (performance_max) {
    frame.request_repaint();
  } else {
    frame.request_repaint_after(100ms);
  }
  comparison_.apply_pending_results();
  comparison_.maybe_take_snapshot();
  // When the newest run ended, as the page saw it: the figures shown from then on
  // are those of a finished run.
  const ServerComparison::RunProgress progress = comparison_.run_progress();
  if (progress.ended && finished_run_ != progress.run) {
    finished_run_ = progress.run;
    finished_at_ = LocalDateTime::now();
  }
  const float s = frame.scale();
  light_ = uses_light_colours(flags.menu_white, flags.inverted);
  const std::uint64_t revision = comparison_.revision();
  if (made_.changed(revision)) {
    colours_ = line_colours(comparison_.servers());
    markers_ = run_markers(comparison_.servers(), comparison_.histories(),
                           [&](std::uint64_t run) { return comparison_.run_started_at(run); });
    consensus_band(comparison_.consensus_history(), comparison_.histories(), band_);
  }

  if (flags.menu_visible) {
    layout.begin_top_panel("##compare_controls");
    ImGui::Dummy(ImVec2(0, 6 * s));
    draw_controls(s, uses_light_colours(flags.menu_white, flags.inverted));
    ImGui::Dummy(ImVec2(0, 4 * s));
    layout.end_top_panel();  // its lower edge is the bar's one rule
  }

  layout.begin_central_panel("##compare_page", {.margin = PAGE_MARGIN * s,
                                                .fill = page_colour(COMPARE_PAGE_FILL, light_)});
  // Each part keeps a readable height; where they do not fit together, the page
  // scrolls down. Their heights follow the page's visible height, never where
  // it is scrolled to.
  const float visible = ImGui::GetWindowHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
  const std::uint64_t shown_run = comparison_.current_run();
  const std::optional<LocalDateTime> finished =
      shown_run > 0 && finished_run_ == shown_run ? std::optional(finished_at_) : std::nullopt;
  const std::string finished_title =
      finished ? run_title(shown_run, comparison_.run_started_at(shown_run), finished)
               : std::string();
  draw_consensus_line(comparison_.verdict().consensus, s, heading,
                      page_colour(COMPARE_BRIGHT, light_), finished_title);
  // The full cards where the rest of the page still fits under them at its
  // least, the compact ones otherwise.
  const std::vector<ServerEntry>& servers = comparison_.servers();
  const float line = ImGui::GetTextLineHeightWithSpacing();
  const float stats_least =
      show_stats ? line + stats_table_height(std::min(servers.size(), STATS_LEAST_ROWS)) : 0.0f;
  const float below = snapshot_height_ + stats_least + CHARTS_LEAST_HEIGHT * s;
  const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().WindowPadding.y;
  draw_cards(s, visible - used - below);

  const std::deque<TimeSnapshot>& snapshots = comparison_.snapshots();
  if (!snapshots.empty()) {
    const float before = ImGui::GetCursorPosY();
    draw_snapshot_box(servers, snapshots.back(), s, monospace, light_);
    snapshot_height_ = ImGui::GetCursorPosY() - before;
  }

  if (show_stats) {
    // In the dark theme the cards and charts it sits between have, or the light style.
    ImGuiStyle& style = ImGui::GetStyle();
    const auto saved = std::to_array(style.Colors);
    if (!light_) ImGui::StyleColorsDark(&style);
    if (shown_run > 0) {
      ui::coloured_label(run_title(shown_run, comparison_.run_started_at(shown_run), finished),
                         page_colour(COMPARE_BRIGHT, light_));
    }
    const float least = stats_table_height(std::min(servers.size(), STATS_LEAST_ROWS));
    const float most = std::max(visible * STATS_SHARE, least);
    draw_stats_table(servers, comparison_.histories(), comparison_.verdict(),
                     std::min(stats_table_height(servers.size()), most), stats_table_, light_);
    std::copy(saved.begin(), saved.end(), style.Colors);
  }

  // The rest of the visible page, or the charts' least height below it.
  const float rest =
      ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y - ImGui::GetCursorPosY();
  const float charts_height = std::max(rest, CHARTS_LEAST_HEIGHT * s);
  ImGui::BeginChild("##charts", ImVec2(ImGui::GetContentRegionAvail().x, charts_height), false,
                    ImGuiWindowFlags_NoScrollbar);
  // Empty charts say how to fill them.
  charts_.empty_hint = comparison_.run_progress().run == 0 ? START_HINT : nullptr;
  // A zoom in the second chart reaches the first in the next frame: draw it now.
  if (charts_.draw(comparison_.servers(), comparison_.histories(), revision, s, band_, markers_,
                   &comparison_.verdict(), light_)) {
    frame.request_repaint();
  }
  ImGui::EndChild();
  layout.end_central_panel();
}

void ComparisonPage::draw_controls(float scale, bool light_bar) {
  // Controls that do not fit go on to the next line, whole.
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float interval_width = 60 * scale, repeat_width = 70 * scale;
  ui::FlowRow row;
  row.place(ui::text_width("NTP Time Comparison"));
  ImGui::TextUnformatted("NTP Time Comparison");
  row.place(ui::text_width("Interval(s)") + gap + interval_width, 12 * scale);
  ImGui::TextUnformatted("Interval(s)");
  ImGui::SameLine();
  count_field<MAX_CYCLE_INTERVAL_SECS>("##interval", comparison_.cycle_interval_secs,
                                       interval_width);
  row.place(ui::text_width("Repeat") + gap + repeat_width, 8 * scale);
  ImGui::TextUnformatted("Repeat");
  ImGui::SameLine();
  count_field<MAX_CYCLE_COUNT>("##repeat", comparison_.cycle_count, repeat_width);
  row.place(ui::button_width("Manual NTP Update"), 12 * scale);
  const bool clicked = ImGui::Button("Manual NTP Update");
  const std::string clock = format_time_of_day(LocalDateTime::now());
  row.place(ui::text_width("System Clock:") + gap + ui::text_width(clock), 12 * scale);
  ImGui::TextUnformatted("System Clock:");
  ImGui::SameLine();
  ui::coloured_label(clock, system_clock_colour(light_bar));
  const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
  row.place(box + ui::text_width("Stats"), 12 * scale);
  ImGui::Checkbox("Stats", &show_stats);
  row.place(box + ui::text_width("Log CSV"), 12 * scale);
  bool logging = comparison_.csv_logging();
  if (ImGui::Checkbox("Log CSV", &logging)) comparison_.set_csv_logging(logging);
  if (comparison_.csv_logging()) {
    // The file's name, cut short to leave the run's progress room on the line:
    // a run starting must not push the page down. Without room, it is the
    // checkbox's hover text.
    const std::string path = comparison_.csv_path();
    const float line_left = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x -
                            ImGui::GetItemRectMax().x - 12 * scale;
    const float room = line_left - run_status_width(scale) - gap;
    if (room >= 80 * scale) {
      row.place(std::min(ui::text_width(path), room), 12 * scale);
      ui::elided_label(path, room);
    } else {
      ui::hover_text(path.c_str());
    }
  }
  if (!comparison_.csv_error().empty()) {
    ui::elided_label(comparison_.csv_error(), ImGui::GetContentRegionAvail().x, COMPARE_LOST);
  }
  run_status(row, scale);
  if (clicked) comparison_.start_run();
}

float ComparisonPage::run_status_width(float scale) const {
  // The widest it gets: a run's number, its cycles and "Stop".
  const ServerComparison::RunProgress p = comparison_.run_progress();
  const std::string widest = run_status_text(p.run + 1, p.cycles, p.cycles, false, false, {});
  return 12 * scale + ui::text_width(widest) + ImGui::GetStyle().ItemSpacing.x +
         ui::button_width("Stop");
}

void ComparisonPage::run_status(ui::FlowRow& row, float scale) {
  const ServerComparison::RunProgress p = comparison_.run_progress();
  if (p.run == 0) return;
  const std::string text =
      run_status_text(p.run, p.cycle, p.cycles, p.ended, p.stopped,
                      finished_run_ == p.run ? std::optional(finished_at_) : std::nullopt);
  const bool can_stop = !p.ended && !p.stopped;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  row.place(ui::text_width(text) + (can_stop ? gap + ui::button_width("Stop") : 0.0f), 12 * scale);
  ImGui::TextUnformatted(text.c_str());
  if (can_stop) {
    ImGui::SameLine();
    // The queries in flight still report; no new cycle begins.
    if (ImGui::Button("Stop")) comparison_.stop_runs();
  }
}

int ComparisonPage::full_card_lines(const ServerEntry& entry,
                                    const LocalDateTime& local_now) const {
  const HistoryMap& histories = comparison_.histories();
  const auto it = histories.find(entry.label);
  if (it == histories.end()) return 2;  // the title and "NO DATA"
  const bool median = median_jitter_text(it->second.stats.figures()).has_value();
  return 1 +
         static_cast<int>(
             server_card_lines(it->second, comparison_.verdict().of(entry.label), local_now)
                 .size()) +
         (median ? 1 : 0);
}

void ComparisonPage::draw_cards(float scale, float room) {
  const std::vector<ServerEntry>& servers = comparison_.servers();
  if (servers.empty()) return;
  const LocalDateTime now = LocalDateTime::now();
  const float gap = CARD_SPACING * scale;
  const float pad = CARD_PADDING * scale;
  const CardColumns columns =
      card_columns(ImGui::GetContentRegionAvail().x, CARD_MIN_WIDTH * scale, gap);
  // Every verdict in view: where the full cards would take too much of the page,
  // each card says in two lines which server it is, its verdict, offset and delay.
  std::vector<int> lines;
  lines.reserve(servers.size());
  for (const ServerEntry& entry : servers) lines.push_back(full_card_lines(entry, now));
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  const float row_gap = ImGui::GetStyle().ItemSpacing.y;
  const bool compact = cards_height(lines, columns.count, line_height, pad, row_gap) > room;

  // Frames go under the cards' texts once each row's height is known: a row's
  // cards are all as high as its highest.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  struct Placed {
    ImVec2 min, max;
    ImU32 border;  // the verdict's colour for a card whose server needs a look
  };
  std::vector<Placed> row;
  const float rounding = 4 * scale;
  const float border = std::max(1.0f, std::round(scale));
  const auto frame_row = [&] {
    float bottom = 0;
    for (const Placed& c : row) bottom = std::max(bottom, c.max.y);
    dl->ChannelsSetCurrent(0);
    for (const Placed& c : row) {
      const ImVec2 max(c.max.x, bottom);
      dl->AddRectFilled(c.min, max, page_colour(COMPARE_CARD_FILL, light_), rounding);
      dl->AddRect(c.min, max, c.border, rounding, 0, border);
    }
    dl->ChannelsSetCurrent(1);
    row.clear();
  };
  dl->ChannelsSetCurrent(1);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (i % static_cast<std::size_t>(columns.count) != 0) {
      ImGui::SameLine(0, gap);
    } else if (!row.empty()) {
      frame_row();
    }
    const ServerEntry& entry = servers[i];
    const VerdictState state = comparison_.verdict().of(entry.label).state;
    draw_server_card(entry, scale, now, colours_.at(entry.label), columns.width, compact);
    const bool attention = state == VerdictState::Falseticker || state == VerdictState::TooFar ||
                           state == VerdictState::Unsynchronised || state == VerdictState::Lost;
    row.push_back({ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                   page_colour(attention ? verdict_colour(state) : COMPARE_CARD_BORDER, light_)});
  }
  frame_row();
  dl->ChannelsMerge();
}

void ComparisonPage::draw_server_card(const ServerEntry& entry, float scale,
                                      const LocalDateTime& local_now, ImU32 colour, float width,
                                      bool compact) {
  const float pad = CARD_PADDING * scale;
  const float inner = width - 2 * pad;
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(width, pad - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Indent(pad);
  // A swatch in the colour of the server's chart lines, then the title. A long label ends in "…"
  // (whole on hover) and the host stays, instead of running into the next card; a compact card
  // names the server alone.
  const float swatch = ImGui::GetFontSize() * 0.6f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float top = at.y + (ImGui::GetTextLineHeight() - swatch) * 0.5f;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, top), ImVec2(at.x + swatch, top + swatch),
                                            colour);
  ImGui::Dummy(ImVec2(swatch, ImGui::GetTextLineHeight()));
  ImGui::SameLine();
  const float title_room = inner - swatch - ImGui::GetStyle().ItemSpacing.x;
  const std::string whole_title = entry.label + " (" + entry.host + ")";
  const std::string title = compact
                                ? ui::elide_to_width(entry.label, title_room, ui::text_width)
                                : card_title(entry.label, entry.host, title_room, ui::text_width);
  const auto colour_of = [&](ImU32 dark) { return page_colour(dark, light_); };
  ui::coloured_label(title, colour_of(COMPARE_BRIGHT));
  const HistoryMap& histories = comparison_.histories();
  const auto it = histories.find(entry.label);
  const ServerVerdict& verdict = comparison_.verdict().of(entry.label);
  const bool asked = comparison_.run_progress().run > 0;
  if (it == histories.end()) {
    ui::coloured_label("NO DATA", colour_of(COMPARE_NO_DATA));
  } else if (compact) {
    const std::string word = card_verdict_word(verdict.state, asked);
    ui::coloured_label(word, colour_of(verdict_colour(verdict.state)));
    const std::string figures = compact_card_figures(it->second, verdict);
    if (!figures.empty()) {
      ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x * 2);
      const float room = inner - ui::text_width(word) - ImGui::GetStyle().ItemSpacing.x * 2;
      ui::coloured_label(ui::elide_to_width(figures, room, ui::text_width),
                         colour_of(COMPARE_BRIGHT));
    }
  } else {
    for (const CardLine& line : server_card_lines(it->second, verdict, local_now, asked)) {
      ui::coloured_label(line.text, colour_of(line.colour));
    }
    // The run so far beside the latest sample, which alone may mislead.
    if (const auto text = median_jitter_text(it->second.stats.figures())) {
      ui::coloured_label(*text, colour_of(COMPARE_BRIGHT));
    }
  }
  ImGui::Unindent(pad);
  ImGui::Dummy(ImVec2(width, pad - ImGui::GetStyle().ItemSpacing.y));
  ImGui::EndGroup();
  if (!ImGui::IsItemHovered()) return;
  if (it == histories.end() && title == whole_title) return;
  ImGui::BeginTooltip();
  // The whole title where the card shows less of it; why the verdict is what it
  // is, then what the server's reply said, and the run's figures; in the
  // pop-up's own text colour, which reads in every style.
  if (title != whole_title) ImGui::TextUnformatted(whole_title.c_str());
  if (it != histories.end()) {
    const bool lost = verdict.state == VerdictState::Lost;
    // In plain words first, then the figures.
    if (const std::string plain = plain_verdict_text(verdict, comparison_.verdict().consensus);
        !plain.empty()) {
      ImGui::TextUnformatted(plain.c_str());
    }
    for (const std::string& line :
         lost ? lost_hover_lines(it->second, verdict) : verdict_hover_lines(it->second, verdict)) {
      ImGui::TextUnformatted(line.c_str());
    }
    // The figures the run has; none of those it has not.
    for (const std::string& line : stats_tooltip_lines(it->second.stats.figures())) {
      if (line.find(texts::NO_FIGURE) == std::string::npos) ImGui::TextUnformatted(line.c_str());
    }
  }
  ImGui::EndTooltip();
}

}  // namespace kestrave
