#include "time/duration_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kestrave {
namespace {

TEST(DurationTextTest, TwoLargestUnitsWithoutEmptyOnes) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {-5, "0 s"},
      {0, "0 s"},
      {59, "59 s"},
      {60, "1 min"},
      {61, "1 min 1 s"},
      {529, "8 min 49 s"},
      {600, "10 min"},
      {3599, "59 min 59 s"},
      {3600, "1 h"},
      {3659, "1 h"},  // seconds are left out once it is hours
      {3660, "1 h 1 min"},
      {86'400, "24 h"},
      {86'399, "23 h 59 min"},
      {std::numeric_limits<std::int64_t>::min(), "0 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kestrave
