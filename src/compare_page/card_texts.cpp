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
  std::string text = "median " + format_fixed3(*figures.median_offset_s * 1000);
  if (figures.jitter_s) text += texts::PLUS_MINUS + format_fixed3(*figures.jitter_s * 1000);
  return text + " ms";
}

}  // namespace kestrave
