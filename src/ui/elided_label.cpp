#include "ui/elided_label.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "text/program_texts.h"

namespace kestrave::ui {
namespace {

constexpr std::string_view ELLIPSIS = texts::ELLIPSIS;

}  // namespace

std::string elide_to_width(std::string_view text, float max_width,
                           const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= max_width) return std::string(text);
  // Widths grow with the prefix: the longest prefix that fits, by bisection
  // over character boundaries.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size();) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, text.data() + i, text.data() + text.size());
    i += n > 0 ? static_cast<std::size_t>(n) : 1;
    ends.push_back(i);
  }
  std::string best(ELLIPSIS);
  std::size_t lo = 0, hi = ends.size();  // prefixes of ends[0 .. lo) characters fit
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    std::string candidate(text.substr(0, ends[mid - 1]));
    candidate += ELLIPSIS;
    if (measure(candidate) <= max_width) {
      lo = mid;
      best = std::move(candidate);
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

void elided_label(std::string_view text, float max_width, std::uint32_t colour) {
  const auto measure = [](std::string_view t) {
    return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
  };
  const std::string shown = elide_to_width(text, max_width, measure);
  if (colour != 0) ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  if (colour != 0) ImGui::PopStyleColor();
  if (shown.size() != text.size() && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

}  // namespace kestrave::ui
