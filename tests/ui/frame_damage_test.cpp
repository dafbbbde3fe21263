// frame_damage: the boxes cover every pixel where the two frames' marks differ,
// and stay small where little changed.
#include "ui/frame_damage.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kestrave::ui {
namespace {

constexpr int GRID = 48;

// The keys of the marks that reach pixel (x, y), in drawing order: what decides
// the pixel's colour.
std::vector<std::uint64_t> reaching(const std::vector<DrawMark>& marks, int x, int y) {
  std::vector<std::uint64_t> keys;
  for (const DrawMark& m : marks) {
    if (m.bounds.intersects({x, y, x + 1, y + 1})) keys.push_back(m.key);
  }
  return keys;
}

bool covered(const std::vector<PixelBox>& boxes, int x, int y) {
  for (const PixelBox& b : boxes) {
    if (b.intersects({x, y, x + 1, y + 1})) return true;
  }
  return false;
}

// Every pixel whose marks differ lies in a box; the number of such pixels.
int check_cover(const std::vector<DrawMark>& before, const std::vector<DrawMark>& after,
                const std::vector<PixelBox>& boxes, const std::string& what) {
  int differing = 0;
  for (int y = 0; y < GRID; ++y) {
    for (int x = 0; x < GRID; ++x) {
      if (reaching(before, x, y) == reaching(after, x, y)) continue;
      ++differing;
      if (!covered(boxes, x, y)) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " differs outside the boxes";
        return differing;
      }
    }
  }
  return differing;
}

long long area(const std::vector<PixelBox>& boxes) {
  long long a = 0;
  for (const PixelBox& b : boxes) a += b.area();
  return a;
}

DrawMark mark(std::uint64_t key, int x0, int y0, int x1, int y1) {
  return {key, {x0, y0, x1, y1}};
}

TEST(FrameDamage, SmallChangesGiveSmallBoxes) {
  // A row of glyphs, a hand, a background under them all.
  const std::vector<DrawMark> frame = {mark(1, 0, 0, 48, 48),   mark(2, 2, 2, 6, 8),
                                       mark(3, 6, 2, 10, 8),    mark(4, 10, 2, 14, 8),
                                       mark(5, 20, 20, 40, 22), mark(6, 30, 30, 34, 34)};
  struct Case {
    const char* what;
    std::vector<DrawMark> after;
    long long most_area;  // what the boxes may cover at most
  };
  std::vector<Case> cases = {
      {"unchanged", frame, 0},
      {"a glyph changed", frame, 4 * 6},
      {"a glyph gone", frame, 4 * 6},
      {"a glyph added at the end", frame, 4 * 6},
      {"the hand moved", frame, 2 * 20 * 2 + 8 * 2},
      {"a mark that touches nothing added", frame, 0},
  };
  cases[1].after[2].key = 33;
  cases[2].after.erase(cases[2].after.begin() + 3);
  cases[3].after.insert(cases[3].after.begin() + 4, mark(7, 14, 2, 18, 8));
  cases[4].after[4] = mark(55, 20, 24, 40, 26);
  cases[5].after.insert(cases[5].after.begin() + 2, mark(8, 5, 5, 5, 9));
  for (const Case& c : cases) {
    const std::vector<PixelBox> boxes = frame_damage(frame, c.after);
    check_cover(frame, c.after, boxes, c.what);
    EXPECT_LE(area(boxes), c.most_area + 16 * 16) << c.what;  // merges may add a little
    if (c.most_area == 0) {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
  }
}

TEST(FrameDamage, MarksDrawnInAnotherOrderAreDamagedWhereTheyOverlap) {
  // Two windows whose order swapped: the same marks, one now over the other.
  const std::vector<DrawMark> before = {mark(1, 0, 0, 20, 20), mark(2, 10, 10, 30, 30)};
  const std::vector<DrawMark> after = {mark(2, 10, 10, 30, 30), mark(1, 0, 0, 20, 20)};
  const std::vector<PixelBox> boxes = frame_damage(before, after);
  EXPECT_GT(check_cover(before, after, boxes, "swapped"), 0);
  EXPECT_TRUE(covered(boxes, 15, 15));
}

// Random frames and random edits of them (changed, added, removed, moved and
// repeated marks): the boxes always cover the pixels that may differ.
TEST(FrameDamage, BoxesCoverEveryPixelThatMayDiffer) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> coordinate(0, GRID - 1), size(0, 12), key(1, 6);
  const auto random_mark = [&] {
    const int x = coordinate(random), y = coordinate(random);
    return mark(static_cast<std::uint64_t>(key(random)), x, y, x + size(random), y + size(random));
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<DrawMark> before;
    const int n = 1 + round % 40;
    for (int i = 0; i < n; ++i) before.push_back(random_mark());
    std::vector<DrawMark> after = before;
    const int edits = 1 + round % 5;
    for (int e = 0; e < edits; ++e) {
      std::uniform_int_distribution<std::size_t> at(0, after.size());
      const std::size_t i = at(random);
      switch (random() % 4) {
        case 0:
          after.insert(after.begin() + static_cast<std::ptrdiff_t>(i), random_mark());
          break;
        case 1:
          if (i < after.size()) after.erase(after.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        case 2:
          if (i < after.size()) after[i] = random_mark();
          break;
        default:
          if (i + 1 < after.size()) std::swap(after[i], after[i + 1]);
          break;
      }
    }
    check_cover(before, after, frame_damage(before, after), "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST(MergeBoxes, FewBoxesCoveringAllGiven) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 1000), size(1, 40);
  for (const std::size_t given : {1u, 5u, 30u, 200u}) {
    std::vector<PixelBox> boxes;
    for (std::size_t i = 0; i < given; ++i) {
      const int x = coordinate(random), y = coordinate(random);
      boxes.push_back({x, y, x + size(random), y + size(random)});
    }
    const std::vector<PixelBox> merged = merge_boxes(boxes, 6, 100);
    EXPECT_LE(merged.size(), 6u);
    for (const PixelBox& b : boxes) {
      bool inside = false;
      for (const PixelBox& m : merged) {
        inside = inside || (m.x0 <= b.x0 && m.y0 <= b.y0 && b.x1 <= m.x1 && b.y1 <= m.y1);
      }
      EXPECT_TRUE(inside) << given << " boxes: " << b.x0 << "," << b.y0 << " left out";
    }
  }
  // Far apart and large: kept apart.
  EXPECT_EQ(merge_boxes({{0, 0, 100, 100}, {500, 500, 600, 600}}, 6, 100).size(), 2u);
  // Overlapping: one.
  EXPECT_EQ(merge_boxes({{0, 0, 100, 100}, {50, 50, 120, 120}}, 6, 100).size(), 1u);
}

}  // namespace
}  // namespace kestrave::ui
