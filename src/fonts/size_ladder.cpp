#include "fonts/size_ladder.h"

#include <algorithm>
#include <cmath>

namespace kestrave {

std::vector<float> ladder_sizes(float lowest, float highest, float max_ratio,
                                std::span<const float> anchors) {
  std::vector<float> stops = {lowest};
  for (float a : anchors) {
    if (a > lowest && a < highest) stops.push_back(a);
  }
  if (highest > lowest) stops.push_back(highest);
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());

  std::vector<float> sizes = {stops.front()};
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const float from = stops[i - 1];
    const float to = stops[i];
    // Equal steps in ratio, as few as keep each step within max_ratio.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::log(to / from) / std::log(max_ratio) - 1e-6)));
    const float step = std::pow(to / from, 1.0f / static_cast<float>(steps));
    for (int k = 1; k < steps; ++k) sizes.push_back(from * std::pow(step, static_cast<float>(k)));
    sizes.push_back(to);
  }
  return sizes;
}

ImFont* FontLadder::pick(float pixels) const {
  if (rungs_.empty()) return nullptr;
  // A hair of tolerance so that a size computed the same way as a rung picks it.
  for (const Rung& r : rungs_) {
    if (r.pixels >= pixels * 0.9999f) return r.font;
  }
  return rungs_.back().font;
}

}  // namespace kestrave
