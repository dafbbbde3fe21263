#include "compare_page/consensus_display.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "compare/verdict_texts.h"
#include "compare_page/comparison_page.h"
#include "fonts/font_set.h"

namespace kestrave {

void consensus_band(const std::deque<Consensus>& history, const HistoryMap& histories,
                    std::vector<ChartBandPoint>& out) {
  out.clear();
  std::size_t most = 0, before = 0;
  for (const auto& [label, h] : histories) {
    if (h.run_samples > most) {
      most = h.run_samples;
      before = h.samples.size() - h.run_samples;
    }
  }
  for (std::size_t k = 0; k < history.size(); ++k) {
    const Consensus& c = history[k];
    const double x = static_cast<double>(before + k);
    if (c.kind != Consensus::Kind::Agreed) {
      out.push_back({x, NAN, NAN, NAN});
      continue;
    }
    out.push_back({x, c.agreed.low_s * 1000, c.offset_s * 1000, c.agreed.high_s * 1000});
  }
}

void draw_consensus_line(const Consensus& consensus, float scale, ImFont* heading, ImU32 colour,
                         std::string_view finished_run) {
  ImFont* font = heading != nullptr ? heading : ImGui::GetFont();
  const float full = FontOptions{}.heading_points * scale;
  std::string text = consensus_text(consensus);
  if (!text.empty() && !finished_run.empty()) text = std::string(finished_run) + ": " + text;
  const float width = ImGui::GetContentRegionAvail().x;
  float size = full;
  if (!text.empty()) {
    const float needed = font->CalcTextSizeA(full, FLT_MAX, 0, text.c_str()).x;
    if (needed > width && needed > 0) size = full * width / needed;
    ImGui::GetWindowDrawList()->AddText(
        font, size,
        ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + (full - size) * 0.5f),
        colour, text.c_str());
  }
  ImGui::Dummy(ImVec2(0, full + ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace kestrave
