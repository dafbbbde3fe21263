#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "compare/server_stats.h"

namespace kestrave {

// A card's title, "LABEL (HOST)", at most `max_width` wide as `measure` measures
// it: a long label is cut short with "…" and the host kept whole, since two cards
// may share a label's start but not a host; only a host too wide on its own is
// cut too.
std::string card_title(std::string_view label, std::string_view host, float max_width,
                       const std::function<float(std::string_view)>& measure);

// What a card says of the run beside its latest sample: "median 8.012 ± 0.512 ms",
// the median offset and the jitter; nothing before the run's first answer.
std::optional<std::string> median_jitter_text(const ServerFigures& figures);

}  // namespace kestrave
