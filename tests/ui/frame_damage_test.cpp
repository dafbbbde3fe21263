// frame_damage: the boxes cover every pixel where the two frames' marks differ,
// do not overlap, and stay small where little changed.
#include "ui/frame_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kestrave::ui {
namespace {

constexpr int GRID = 48;

// The keys of the marks that reach pixel (x, y), in drawing order: what decides
// the pixel's colour. A triangle reaches the pixels within its bounds that its
// shape overlaps.
std::vector<std::uint64_t> reaching(const std::vector<DrawMark>& marks, int x, int y) {
  std::vector<std::uint64_t> keys;
  const PixelBox pixel{x, y, x + 1, y + 1};
  for (const DrawMark& m : marks) {
    if (m.bounds.intersects(pixel) && (!m.triangle || triangle_touches(m, pixel, 0))) {
      keys.push_back(m.key);
    }
  }
  return keys;
}

bool covered(const std::vector<PixelBox>& boxes, int x, int y) {
  for (const PixelBox& b : boxes) {
    if (b.intersects({x, y, x + 1, y + 1})) return true;
  }
  return false;
}

// Every pixel whose marks differ lies in a box, and no two boxes overlap; the
// number of such pixels.
int check_cover(const std::vector<DrawMark>& before, const std::vector<DrawMark>& after,
                const std::vector<PixelBox>& boxes, const std::string& what) {
  for (std::size_t a = 0; a < boxes.size(); ++a) {
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      if (boxes[a].intersects(boxes[b])) ADD_FAILURE() << what << ": boxes overlap";
    }
  }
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

// A triangle with its bounds as frame_marks gives them: its box and a pixel more.
DrawMark triangle(std::uint64_t key, float ax, float ay, float bx, float by, float cx, float cy) {
  DrawMark m{key,
             {static_cast<int>(std::floor(std::min({ax, bx, cx}))) - 1,
              static_cast<int>(std::floor(std::min({ay, by, cy}))) - 1,
              static_cast<int>(std::ceil(std::max({ax, bx, cx}))) + 1,
              static_cast<int>(std::ceil(std::max({ay, by, cy}))) + 1},
             true,
             {ax, bx, cx},
             {ay, by, cy}};
  return m;
}

TEST(FrameDamage, SmallChangesGiveSmallBoxes) {
  // A row of glyphs, a hand, a background under them all.
  const std::vector<DrawMark> frame = {mark(1, 0, 0, 48, 48),   mark(2, 2, 2, 6, 8),
                                       mark(3, 6, 2, 10, 8),    mark(4, 10, 2, 14, 8),
                                       mark(5, 20, 20, 40, 22), mark(6, 30, 30, 34, 34)};
  struct Case {
    const char* what;
    std::vector<DrawMark> after;
    long long most_area;  // what the boxes may cover at most: the 32-pixel tiles touched
  };
  std::vector<Case> cases = {
      {"unchanged", frame, 0},
      {"a glyph changed", frame, 32 * 32},
      {"a glyph gone", frame, 32 * 32},
      {"a glyph added at the end", frame, 32 * 32},
      {"the hand moved", frame, 32 * 32 + 16 * 32},
      {"a mark that touches nothing added", frame, 0},
  };
  cases[1].after[2].key = 33;
  cases[2].after.erase(cases[2].after.begin() + 3);
  cases[3].after.insert(cases[3].after.begin() + 4, mark(7, 14, 2, 18, 8));
  cases[4].after[4] = mark(55, 20, 24, 40, 26);
  cases[5].after.insert(cases[5].after.begin() + 2, mark(8, 5, 5, 5, 9));
  for (const Case& c : cases) {
    const std::vector<PixelBox> boxes = frame_damage(frame, c.after, GRID, GRID, 32);
    check_cover(frame, c.after, boxes, c.what);
    EXPECT_LE(area(boxes), c.most_area) << c.what;
    if (c.most_area == 0) {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
  }
}

TEST(FrameDamage, MarksDrawnInAnotherOrderAreDamagedWhereTheyOverlap) {
  // Two windows whose order swapped: the same marks, one now over the other.
  const std::vector<DrawMark> before = {mark(1, 0, 0, 20, 20), mark(2, 10, 10, 30, 30)};
  const std::vector<DrawMark> after = {mark(2, 10, 10, 30, 30), mark(1, 0, 0, 20, 20)};
  const std::vector<PixelBox> boxes = frame_damage(before, after, GRID, GRID, 8);
  EXPECT_GT(check_cover(before, after, boxes, "swapped"), 0);
  EXPECT_TRUE(covered(boxes, 15, 15));
}

// Random frames of boxes and triangles (large ones, and small ones across tiles'
// edges) and random edits of them (changed, added, removed, moved and repeated
// marks): the boxes always cover the pixels that may differ.
TEST(FrameDamage, BoxesCoverEveryPixelThatMayDiffer) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> coordinate(0, GRID - 1), size(0, 12), key(1, 6);
  std::uniform_real_distribution<float> corner(-4, GRID + 4), near(-2.5f, 2.5f);
  const auto random_mark = [&] {
    const auto k = static_cast<std::uint64_t>(key(random));
    if (random() % 3 == 0) {
      return triangle(k, corner(random), corner(random), corner(random), corner(random),
                      corner(random), corner(random));
    }
    if (random() % 2 == 0) {  // small, often across a tile's edge
      const float cx = corner(random), cy = corner(random);
      return triangle(k, cx + near(random), cy + near(random), cx + near(random), cy + near(random),
                      cx + near(random), cy + near(random));
    }
    const int x = coordinate(random), y = coordinate(random);
    return mark(k, x, y, x + size(random), y + size(random));
  };
  DamageScratch scratch;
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
    const std::vector<PixelBox> boxes = frame_damage(before, after, GRID, GRID, 8);
    check_cover(before, after, boxes, "round " + std::to_string(round));
    // Buffers kept from rounds of other sizes change nothing.
    EXPECT_EQ(frame_damage(before, after, GRID, GRID, scratch, 8), boxes) << "round " << round;
    if (HasFailure()) return;
  }
}

// A thin triangle across the frame (a clock's hand as it turns): the boxes follow
// it rather than cover the square it spans.
TEST(FrameDamage, AThinTriangleDamagesTheTilesAlongIt) {
  const int side = 256;
  const std::vector<DrawMark> before = {mark(1, 0, 0, side, side),
                                        triangle(2, 10, 10, 12, 8, 240, 236)};
  const std::vector<DrawMark> after = {mark(1, 0, 0, side, side),
                                       triangle(3, 10, 10, 12, 8, 236, 240)};
  const std::vector<PixelBox> boxes = frame_damage(before, after, side, side, 32);
  long long area = 0;
  for (const PixelBox& b : boxes) area += b.area();
  EXPECT_GT(area, 0);
  // A diagonal band reaches at most three 32-pixel tiles of each row of them.
  EXPECT_LE(area, 3 * (side / 32) * 32 * 32);
  EXPECT_FALSE(covered(boxes, 200, 20));
  EXPECT_TRUE(covered(boxes, 120, 120));
}

}  // namespace
}  // namespace kestrave::ui
