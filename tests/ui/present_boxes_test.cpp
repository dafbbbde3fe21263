// boxes_to_show: every redrawn pixel is shown, boxes that lie close are shown as
// one, and no merge adds more pixels than the copy it saves.
#include "ui/present_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace kestrave::ui {
namespace {

constexpr long long COST = 64 * 64;

long long total_area(const std::vector<PixelBox>& boxes) {
  long long sum = 0;
  for (const PixelBox& b : boxes) sum += b.area();
  return sum;
}

// Every pixel of `redrawn` lies in a box of `shown`; each merge added fewer
// pixels than a copy costs; no two boxes left would merge for less.
void check_shown(const std::vector<PixelBox>& redrawn, const std::vector<PixelBox>& shown,
                 const std::string& what) {
  for (const PixelBox& r : redrawn) {
    for (int y = r.y0; y < r.y1; ++y) {
      for (int x = r.x0; x < r.x1; ++x) {
        bool in = false;
        for (const PixelBox& s : shown) in = in || s.intersects({x, y, x + 1, y + 1});
        ASSERT_TRUE(in) << what << ": pixel " << x << "," << y << " is not shown";
      }
    }
  }
  long long redrawn_boxes = 0;
  for (const PixelBox& r : redrawn) redrawn_boxes += r.empty() ? 0 : 1;
  const long long merges = redrawn_boxes - static_cast<long long>(shown.size());
  EXPECT_LE(total_area(shown), total_area(redrawn) + merges * COST) << what;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_FALSE(shown[i].empty()) << what;
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_GE(bounding(shown[i], shown[j]).area() - shown[i].area() - shown[j].area(), COST)
          << what << ": boxes " << i << " and " << j << " were left apart";
    }
  }
}

TEST(BoxesToShow, CloseBoxesAreShownAsOne) {
  struct Case {
    const char* what;
    std::vector<PixelBox> redrawn;
    std::vector<PixelBox> shown;
  };
  const std::vector<Case> cases = {
      {"nothing redrawn", {}, {}},
      {"empty boxes", {{5, 5, 5, 9}, {3, 3, 8, 3}}, {}},
      {"one box", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
      {"side by side", {{0, 0, 64, 64}, {64, 0, 128, 64}}, {{0, 0, 128, 64}}},
      {"one above the other, a pixel apart", {{0, 0, 64, 10}, {0, 11, 64, 20}}, {{0, 0, 64, 20}}},
      {"far apart", {{0, 0, 8, 8}, {1000, 700, 1008, 708}}, {{0, 0, 8, 8}, {1000, 700, 1008, 708}}},
      // The corners of a square outline: the whole square would add more than a
      // copy costs, a side's two corners do not.
      {"an outline's corners",
       {{0, 0, 16, 16}, {200, 0, 216, 16}, {0, 300, 16, 316}, {200, 300, 216, 316}},
       {{0, 0, 216, 16}, {0, 300, 216, 316}}},
  };
  std::vector<PixelBox> shown;
  for (const Case& c : cases) {
    boxes_to_show(c.redrawn, COST, shown);
    std::vector<PixelBox> got = shown, want = c.shown;
    const auto order = [](const PixelBox& a, const PixelBox& b) {
      return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0);
    };
    std::sort(got.begin(), got.end(), order);
    std::sort(want.begin(), want.end(), order);
    EXPECT_EQ(got, want) << c.what;
    check_shown(c.redrawn, shown, c.what);
  }
}

// Runs of tiles along a ring, as a sweeping arc damages them: shown in a few
// copies rather than one a run.
TEST(BoxesToShow, TheTilesAlongARingTakeFewCopies) {
  constexpr int TILE = 16, CENTRE = 160, RADIUS = 120;
  std::vector<PixelBox> redrawn;
  for (int row = 0; row < 2 * CENTRE / TILE; ++row) {
    const int y = row * TILE + TILE / 2 - CENTRE;
    if (std::abs(y) > RADIUS) continue;
    const int x = static_cast<int>(std::sqrt(RADIUS * RADIUS - y * y));
    for (const int side : {-1, 1}) {
      const int tile = (CENTRE + side * x) / TILE;
      redrawn.push_back({tile * TILE, row * TILE, (tile + 1) * TILE, (row + 1) * TILE});
    }
  }
  std::vector<PixelBox> shown;
  boxes_to_show(redrawn, COST, shown);
  check_shown(redrawn, shown, "ring");
  EXPECT_LT(shown.size(), redrawn.size() / 4);
}

TEST(BoxesToShow, RandomBoxesAreAllShown) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> pos(0, 300), size(0, 70), count(0, 20);
  std::vector<PixelBox> shown;
  for (int round = 0; round < 200; ++round) {
    std::vector<PixelBox> redrawn;
    for (int n = count(random); n > 0; --n) {
      const int x = pos(random), y = pos(random);
      redrawn.push_back({x, y, x + size(random), y + size(random)});
    }
    boxes_to_show(redrawn, COST, shown);
    check_shown(redrawn, shown, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace kestrave::ui
