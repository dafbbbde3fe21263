#include "ui/change_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrave::ui {
namespace {

TEST(ChangeWatch, ChangedTheFirstTimeAndWheneverTheKeyDiffersFromTheLast) {
  // A revision and a zoom, as a chart's bounds are keyed.
  using Key = std::pair<std::uint64_t, double>;
  struct Step {
    Key key;
    bool changed;
  };
  const std::vector<Step> steps = {
      {{0, 0.0}, true},                     // nothing made yet, even from a key of zeros
      {{0, 0.0}, false},                    // the same key again and again
      {{0, 0.0}, false}, {{1, 0.0}, true},  // a new revision
      {{1, 0.5}, true},                     // a new zoom
      {{1, 0.5}, false}, {{0, 0.0}, true},  // back to an older key: only the last one counts
      {{1, 0.5}, true},
  };
  ChangeWatch<Key> watch;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(watch.changed(steps[i].key), steps[i].changed) << "step " << i;
  }
}

}  // namespace
}  // namespace kestrave::ui
