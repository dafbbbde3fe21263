#include "compare_page/card_texts.h"

#include "compare/time_of_day.h"
#include "text/program_texts.h"
#include "ui/elided_label.h"

namespace kestrave {

std::string card_title(std::string_view label, std::string_view host, float max_width,
                       const std::function<float(std::string_view)>& measure) {
  const std::string host_part = " (" + std::string(host) + ")";
  const std::string whole = std::string(label) + host_part;
  if (measure(whole) <= max_width) return whole;
  const float label_room = max_width - measure(host_part);
  // Room for a few characters of the label at least; else all of it is cut.
  if (label_room < measure("W\u2026")) return ui::elide_to_width(whole, max_width, measure);
  return ui::elide_to_width(label, label_room, measure) + host_part;
}

std::optional<std::string> median_jitter_text(const ServerFigures& figures) {
  if (!figures.median_offset_s) return std::nullopt;
  // Signed as the card's offset line is, so the two read alike.
  std::string text = "median " + format_signed_ms(*figures.median_offset_s) + " ms";
  if (figures.jitter_s) {
    text += std::string(", jitter") + texts::PLUS_MINUS + format_fixed3(*figures.jitter_s * 1000) +
            " ms";
  }
  return text;
}

std::string run_status_text(std::uint64_t run, std::uint32_t cycle, std::uint32_t cycles,
                            bool ended, bool stopped,
                            const std::optional<LocalDateTime>& finished_at) {
  if (run == 0) return {};
  const std::string name = "Run " + std::to_string(run);
  if (ended) {
    return finished_at ? name + " finished at " + finished_at->format_hms() : name + " finished";
  }
  if (stopped) return name + ": stopping";
  std::string text = name + ": cycle " + std::to_string(cycle);
  return cycles == 0 ? text : text + " / " + std::to_string(cycles);  // 0: until stopped
}

std::string run_title(std::uint64_t run, const std::optional<LocalDateTime>& started,
                      const std::optional<LocalDateTime>& finished) {
  std::string title = "Run " + std::to_string(run);
  if (finished) {
    if (!started) return title + ", finished at " + finished->format_hms();
    return title + ", " + started->format_hms() + texts::TIME_RANGE_DASH + finished->format_hms();
  }
  if (started) title += ", since " + started->format_hms();
  return title;
}

std::vector<std::pair<double, std::string>> run_markers(
    const std::vector<ServerEntry>& servers, const HistoryMap& histories,
    const std::function<std::optional<LocalDateTime>(std::uint64_t)>& start_of) {
  const ServerHistory* longest = nullptr;
  for (const ServerEntry& s : servers) {
    const auto it = histories.find(s.label);
    if (it == histories.end()) continue;
    if (longest == nullptr || it->second.samples.size() > longest->samples.size()) {
      longest = &it->second;
    }
  }
  std::vector<std::pair<double, std::string>> markers;
  if (longest == nullptr) return markers;
  const std::deque<ComparisonSample>& samples = longest->samples;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i > 0 && samples[i].run == samples[i - 1].run) continue;
    std::string label = "Run " + std::to_string(samples[i].run);
    if (const auto started = start_of(samples[i].run)) label += " " + started->format_hms();
    markers.emplace_back(static_cast<double>(i), std::move(label));
  }
  return markers;
}

}  // namespace kestrave
