#include "ui/frame_damage.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "ui/spare_room.h"

namespace kestrave::ui {
namespace {

// More runs of damaged tiles than this are drawn as their one bounding box.
constexpr std::size_t MAX_RUNS = 64;
// Around a triangle's edges: the rasteriser's snapping of vertices.
constexpr float EDGE_MARGIN = 1.5f;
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
  MarkIndex(std::span<const DrawMark> marks, std::vector<int>& heads, std::vector<int>& next)
      : marks_(marks), heads_(heads), next_(next) {
    next_.assign(marks.size(), -1);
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
  std::vector<int>& heads_;
  std::vector<int>& next_;
  std::size_t mask_ = 0;
};

// The tiles that damaged marks touch.
class DamageTiles {
 public:
  DamageTiles(int width, int height, int tile, std::vector<unsigned char>& damaged)
      : tile_(std::max(tile, 1)),
        width_(std::max(width, 0)),
        height_(std::max(height, 0)),
        columns_((width_ + tile_ - 1) / tile_),
        rows_((height_ + tile_ - 1) / tile_),
        damaged_(damaged) {
    damaged_.assign(static_cast<std::size_t>(columns_) * rows_, 0);
  }

  void add(const DrawMark& mark) {
    const PixelBox b = intersection(mark.bounds, {0, 0, width_, height_});
    if (b.empty()) return;
    for (int row = b.y0 / tile_; row <= (b.y1 - 1) / tile_; ++row) {
      for (int column = b.x0 / tile_; column <= (b.x1 - 1) / tile_; ++column) {
        const std::size_t at = static_cast<std::size_t>(row) * columns_ + column;
        if (damaged_[at]) continue;
        const PixelBox tile =
            intersection(b, {column * tile_, row * tile_, (column + 1) * tile_, (row + 1) * tile_});
        if (!mark.triangle || triangle_touches(mark, tile, EDGE_MARGIN)) damaged_[at] = 1;
      }
    }
  }

  // Each row's runs of damaged tiles, a run carried down while the rows below
  // have the same one: boxes that do not overlap.
  // `open` and `now` hold runs of the row above and of this one, by index in `boxes`.
  void boxes(std::vector<PixelBox>& boxes, std::vector<std::size_t>& open,
             std::vector<std::size_t>& now) const {
    boxes.clear();
    open.clear();
    for (int row = 0; row < rows_; ++row) {
      now.clear();
      for (int column = 0; column < columns_;) {
        if (!damaged_[static_cast<std::size_t>(row) * columns_ + column]) {
          ++column;
          continue;
        }
        const int first = column;
        while (column < columns_ && damaged_[static_cast<std::size_t>(row) * columns_ + column]) {
          ++column;
        }
        const PixelBox run{first * tile_, row * tile_, std::min(column * tile_, width_),
                           std::min((row + 1) * tile_, height_)};
        bool carried = false;
        for (const std::size_t k : open) {
          PixelBox& above = boxes[k];
          if (above.x0 == run.x0 && above.x1 == run.x1 && above.y1 == run.y0) {
            above.y1 = run.y1;
            now.push_back(k);
            carried = true;
            break;
          }
        }
        if (!carried) {
          now.push_back(boxes.size());
          boxes.push_back(run);
        }
      }
      std::swap(open, now);
    }
    if (boxes.size() > MAX_RUNS) {
      PixelBox all;
      for (const PixelBox& b : boxes) all = bounding(all, b);
      boxes.assign(1, all);
    }
  }

 private:
  int tile_, width_, height_, columns_, rows_;
  std::vector<unsigned char>& damaged_;
};

void keep_drawn_only(std::span<const DrawMark> marks, std::vector<DrawMark>& drawn) {
  drawn.clear();
  for (const DrawMark& m : marks) {
    if (!m.bounds.empty()) drawn.push_back(m);
  }
}

}  // namespace

bool triangle_touches(const DrawMark& m, const PixelBox& box, float margin) {
  const float x0 = static_cast<float>(box.x0) - margin, x1 = static_cast<float>(box.x1) + margin;
  const float y0 = static_cast<float>(box.y0) - margin, y1 = static_cast<float>(box.y1) + margin;
  const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
  // Separated when all four corners lie beyond one of the triangle's edges (the
  // box's own axes were looked at by whoever chose the box within its bounds).
  for (int e = 0; e < 3; ++e) {
    const int f = (e + 1) % 3, g = (e + 2) % 3;
    const float ex = m.x[f] - m.x[e], ey = m.y[f] - m.y[e];
    const float inside = ex * (m.y[g] - m.y[e]) - ey * (m.x[g] - m.x[e]);
    if (inside == 0) return true;  // a degenerate triangle: taken as touching
    bool beyond = true;
    for (int k = 0; k < 4 && beyond; ++k) {
      const float side = ex * (cy[k] - m.y[e]) - ey * (cx[k] - m.x[e]);
      beyond = inside > 0 ? side < 0 : side > 0;
    }
    if (beyond) return false;
  }
  return true;
}

std::vector<PixelBox> frame_damage(std::span<const DrawMark> before,
                                   std::span<const DrawMark> after, int width, int height,
                                   int tile) {
  DamageScratch scratch;
  return frame_damage(before, after, width, height, scratch, tile);
}

const std::vector<PixelBox>& frame_damage(std::span<const DrawMark> before_all,
                                          std::span<const DrawMark> after_all, int width,
                                          int height, DamageScratch& scratch, int tile) {
  // Marks that touch no pixel change nothing wherever they are.
  keep_drawn_only(before_all, scratch.before);
  keep_drawn_only(after_all, scratch.after);
  const std::vector<DrawMark>& before = scratch.before;
  const std::vector<DrawMark>& after = scratch.after;
  const MarkIndex index(before, scratch.heads, scratch.chain);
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
  DamageTiles damage(width, height, tile, scratch.tiles);
  std::size_t i = 0, j = 0;
  while (j < after.size()) {
    if (i < before.size() && same(before[i], after[j])) {
      ++i, ++j;
      continue;
    }
    const int p = index.find(after[j], i);
    if (p >= 0 && agrees(static_cast<std::size_t>(p), j)) {
      for (; i < static_cast<std::size_t>(p); ++i) damage.add(before[i]);
      continue;
    }
    damage.add(after[j]);
    ++j;
  }
  for (; i < before.size(); ++i) damage.add(before[i]);
  damage.boxes(scratch.boxes, scratch.open, scratch.now);
  return scratch.boxes;
}

void release_spare_room(DamageScratch& scratch) {
  release_if_roomy(scratch.before);
  release_if_roomy(scratch.after);
  release_if_roomy(scratch.heads);
  release_if_roomy(scratch.chain);
  release_if_roomy(scratch.tiles);
}

}  // namespace kestrave::ui
