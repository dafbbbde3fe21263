#include "ui/present_boxes.h"

namespace kestrave::ui {

void boxes_to_show(std::span<const PixelBox> redrawn, long long copy_cost,
                   std::vector<PixelBox>& shown) {
  shown.clear();
  for (const PixelBox& b : redrawn) {
    if (!b.empty()) shown.push_back(b);
  }
  // A frame gives at most a few dozen boxes: looking at every pair is cheap.
  while (shown.size() > 1) {
    long long least = copy_cost;
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        const long long added =
            bounding(shown[i], shown[j]).area() - shown[i].area() - shown[j].area();
        if (added < least) {
          least = added;
          a = i;
          b = j;
        }
      }
    }
    if (a == b) break;
    shown[a] = bounding(shown[a], shown[b]);
    shown[b] = shown.back();
    shown.pop_back();
  }
}

}  // namespace kestrave::ui
