#include "ui/key_queue.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace kestrave::ui {
namespace {

struct Event {
  int key, action, mods;
};

struct Case {
  const char* name;
  std::vector<Event> events;
  bool escape;
  bool ctrl_h;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class KeyQueueCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyQueueCases, ReportsPressesSinceTheLastFrame) {
  KeyQueue q;
  for (const Event& e : GetParam().events) q.push(e.key, e.action, e.mods);
  const WindowKeys keys = q.take();
  EXPECT_EQ(keys.escape, GetParam().escape);
  EXPECT_EQ(keys.ctrl_h, GetParam().ctrl_h);
}

constexpr int P = GLFW_PRESS, R = GLFW_RELEASE, REP = GLFW_REPEAT;
constexpr int CTRL = GLFW_MOD_CONTROL;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyQueueCases,
    ::testing::Values(
        Case{"nothing", {}, false, false},
        // Press and release between two frames: lost by key state, kept here.
        Case{"escape_tap", {{GLFW_KEY_ESCAPE, P, 0}, {GLFW_KEY_ESCAPE, R, 0}}, true, false},
        Case{"ctrl_h_tap", {{GLFW_KEY_H, P, CTRL}, {GLFW_KEY_H, R, CTRL}}, false, true},
        Case{"h_alone", {{GLFW_KEY_H, P, 0}}, false, false},
        Case{"ctrl_h_with_shift_alt",
             {{GLFW_KEY_H, P, CTRL | GLFW_MOD_SHIFT | GLFW_MOD_ALT}},
             false,
             true},
        Case{"release_only", {{GLFW_KEY_ESCAPE, R, 0}, {GLFW_KEY_H, R, CTRL}}, false, false},
        Case{"repeat_is_not_a_press", {{GLFW_KEY_ESCAPE, REP, 0}}, false, false},
        Case{"other_keys", {{GLFW_KEY_G, P, CTRL}, {GLFW_KEY_ENTER, P, 0}}, false, false},
        Case{"both", {{GLFW_KEY_H, P, CTRL}, {GLFW_KEY_ESCAPE, P, 0}}, true, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyQueue, TakeEmptiesTheQueue) {
  KeyQueue q;
  q.push(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
  EXPECT_TRUE(q.take().escape);
  EXPECT_FALSE(q.take().escape);
}

}  // namespace
}  // namespace kestrave::ui
