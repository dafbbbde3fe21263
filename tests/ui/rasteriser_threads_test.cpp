#include "ui/rasteriser_threads.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace kestrave::ui {
namespace {

TEST(RasteriseOnDrawingThread, SetsNoThreadsUnlessTheUserChoseACount) {
  struct Case {
    const char* before;  // null: not set
    const char* after;
  };
  const Case cases[] = {{nullptr, "0"}, {"3", "3"}, {"0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before != nullptr ? c.before : "not set");
    if (c.before != nullptr) {
      setenv(RASTERISER_THREADS_VARIABLE, c.before, 1);
    } else {
      unsetenv(RASTERISER_THREADS_VARIABLE);
    }
    rasterise_on_drawing_thread();
    const char* value = getenv(RASTERISER_THREADS_VARIABLE);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), c.after);
  }
  unsetenv(RASTERISER_THREADS_VARIABLE);
}

}  // namespace
}  // namespace kestrave::ui
