#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestrave::ui {

// `text` when `measure(text)` is at most `max_width`; otherwise its longest
// prefix of whole characters that, followed by "…", is at most that wide (just
// "…" when nothing fits).
std::string elide_to_width(std::string_view text, float max_width,
                           const std::function<float(std::string_view)>& measure);

// A label at most `max_width` pixels wide in the current font and in `colour`
// (ImGui's packed RGBA; 0 for the style's text colour): cut short with "…" when
// longer, and then shown whole in its hover text, in the style's colours.
void elided_label(std::string_view text, float max_width, std::uint32_t colour = 0);

}  // namespace kestrave::ui
