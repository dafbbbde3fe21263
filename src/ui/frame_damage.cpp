#include "ui/frame_damage.h"

#include <bit>
#include <limits>
#include <utility>

namespace kestrave::ui {
namespace {

// Boxes a frame's damage is reduced to, and the area a merge may add for free:
// a pass over the draw lists costs about what shading this many pixels does.
constexpr std::size_t MAX_BOXES = 6;
constexpr long long MERGE_SLACK = 128 * 128;
// A mark found further on in the earlier frame is taken as where the two frames
// meet again only when the marks after it agree too; otherwise a mark that
// merely recurs (a repeated glyph) would throw away everything before it.
constexpr std::size_t AGREEING_RUN = 4;
// Marks with the same key looked at before a search gives up (and damages more).
constexpr int MAX_CHAIN = 64;

bool same(const DrawMark& a, const DrawMark& b) {
  return a.key == b.key && a.bounds == b.bounds;
}

// Where each key of the earlier frame's marks is, as an open-addressed table of
// first positions and a chain of later positions with the same key.
class MarkIndex {
 public:
  explicit MarkIndex(std::span<const DrawMark> marks) : marks_(marks), next_(marks.size(), -1) {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, marks.size() * 2));
    mask_ = size - 1;
    heads_.assign(size, -1);
    // From the end, so that each chain runs forwards.
    for (std::size_t p = marks.size(); p-- > 0;) {
      int& head = heads_[slot(marks[p].key)];
      next_[p] = head;
      head = static_cast<int>(p);
    }
  }

  // The first position at or after `from` of a mark the same as `mark`; -1 if none
  // (or none within the chain's first MAX_CHAIN).
  int find(const DrawMark& mark, std::size_t from) const {
    int p = heads_[slot(mark.key)];
    for (int steps = 0; p >= 0 && steps < MAX_CHAIN;
         ++steps, p = next_[static_cast<std::size_t>(p)]) {
      if (static_cast<std::size_t>(p) >= from && same(marks_[static_cast<std::size_t>(p)], mark)) {
        return p;
      }
    }
    return -1;
  }

 private:
  // The slot of a key: the first empty one or the one of its chain, probing on.
  std::size_t slot(std::uint64_t key) const {
    std::size_t s = static_cast<std::size_t>(key) & mask_;
    while (heads_[s] >= 0 && marks_[static_cast<std::size_t>(heads_[s])].key != key) {
      s = (s + 1) & mask_;
    }
    return s;
  }
  std::span<const DrawMark> marks_;
  std::vector<int> heads_;
  std::vector<int> next_;
  std::size_t mask_ = 0;
};

// The damaged boxes as they come, each grown while the next one touches it and
// the union stays about as small as its parts: marks drawn one after another are
// mostly neighbours (the glyphs of a text), but a thin curve (an arc) is better
// covered by several boxes along it than by one around it.
class DamageBoxes {
 public:
  void add(const PixelBox& box) {
    if (box.empty()) return;
    if (!boxes_.empty() && touching(boxes_.back(), box) &&
        bounding(boxes_.back(), box).area() <=
            boxes_.back().area() + box.area() + MERGE_SLACK / 16) {
      boxes_.back() = bounding(boxes_.back(), box);
    } else {
      boxes_.push_back(box);
    }
  }
  std::vector<PixelBox> take() { return std::move(boxes_); }

 private:
  static bool touching(const PixelBox& a, const PixelBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  }
  std::vector<PixelBox> boxes_;
};

std::vector<DrawMark> drawn_only(std::span<const DrawMark> marks) {
  std::vector<DrawMark> drawn;
  drawn.reserve(marks.size());
  for (const DrawMark& m : marks) {
    if (!m.bounds.empty()) drawn.push_back(m);
  }
  return drawn;
}

}  // namespace

std::vector<PixelBox> frame_damage(std::span<const DrawMark> before_all,
                                   std::span<const DrawMark> after_all) {
  // Marks that touch no pixel change nothing wherever they are.
  const std::vector<DrawMark> before = drawn_only(before_all);
  const std::vector<DrawMark> after = drawn_only(after_all);
  const MarkIndex index(before);
  const auto agrees = [&](std::size_t p, std::size_t j) {
    for (std::size_t k = 1; k < AGREEING_RUN && p + k < before.size() && j + k < after.size();
         ++k) {
      if (!same(before[p + k], after[j + k])) return false;
    }
    return true;
  };
  // A walk through both frames that matches marks in order: a mark of `after`
  // either matches the next unmatched one of `before`, or one further on (the
  // ones skipped are gone), or nothing (it is new).
  DamageBoxes damage;
  std::size_t i = 0, j = 0;
  while (j < after.size()) {
    if (i < before.size() && same(before[i], after[j])) {
      ++i, ++j;
      continue;
    }
    const int p = index.find(after[j], i);
    if (p >= 0 && agrees(static_cast<std::size_t>(p), j)) {
      for (; i < static_cast<std::size_t>(p); ++i) damage.add(before[i].bounds);
      continue;
    }
    damage.add(after[j].bounds);
    ++j;
  }
  for (; i < before.size(); ++i) damage.add(before[i].bounds);
  return merge_boxes(damage.take(), MAX_BOXES, MERGE_SLACK);
}

std::vector<PixelBox> merge_boxes(std::vector<PixelBox> boxes, std::size_t max_count,
                                  long long slack) {
  // Many boxes (scattered points of a chart) are first halved pairwise in order,
  // which keeps neighbours together, so that the search below stays small.
  constexpr std::size_t SEARCHED = 48;
  while (boxes.size() > SEARCHED) {
    std::vector<PixelBox> halved;
    for (std::size_t k = 0; k < boxes.size(); k += 2) {
      halved.push_back(k + 1 < boxes.size() ? bounding(boxes[k], boxes[k + 1]) : boxes[k]);
    }
    boxes = std::move(halved);
  }
  // Then the pair whose union adds the least area is merged, while that is within
  // the slack or there are too many boxes.
  while (boxes.size() > 1) {
    long long best = std::numeric_limits<long long>::max();
    std::size_t best_a = 0, best_b = 0;
    for (std::size_t a = 0; a < boxes.size(); ++a) {
      for (std::size_t b = a + 1; b < boxes.size(); ++b) {
        const long long added =
            bounding(boxes[a], boxes[b]).area() - boxes[a].area() - boxes[b].area();
        if (added < best) best = added, best_a = a, best_b = b;
      }
    }
    if (best > slack && boxes.size() <= max_count) break;
    boxes[best_a] = bounding(boxes[best_a], boxes[best_b]);
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
  return boxes;
}

}  // namespace kestrave::ui
