// The schedule as the application frame runs it: repaint requests, the flip of
// the colours, and the veil on the main window's foreground layer.

#include "invert/invert_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>

#include "support/draw_reader.h"
#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/imgui_harness.h"
#include "support/time_zone.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

// 2026-12-16 10:20:00 UTC: a boundary.
const LocalDateTime k1020 = LocalDateTime::from_unix_ns(1'797'416'400'000'000'000);
const MonoClock::time_point MONO{std::chrono::hours(1000)};

ImVec4 window_bg(const ImGuiStyle& s) {
  return s.Colors[ImGuiCol_WindowBg];
}
using testing::same;

class InvertStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::StyleColorsLight(&light_);
    ImGui::StyleColorsDark(&dark_);
    ImGui::StyleColorsDark(&style_);
  }
  // One frame's step at `now` (the local clock reads the same moment).
  void step_at(MonoClock::time_point now) {
    frame_ = {};
    schedule_.step(frame_, flags_, style_, now, k1020.plus(now - MONO));
  }

  testing::ScopedTimeZone utc_{"UTC"};
  InvertSchedule schedule_;
  DisplayFlags flags_;
  testing::FakeFrame frame_;
  ImGuiStyle style_, light_, dark_;
};

TEST_F(InvertStepTest, AsksForTheRepaintItsStateNeeds) {
  struct Case {
    const char* what;
    bool enabled;
    std::optional<MonoClock::duration> next_check;  // from now
    std::optional<MonoClock::duration> fading_for;
    bool now;
    std::optional<MonoClock::duration> after;
  };
  const Case cases[] = {
      {"off", false, -1s, std::nullopt, false, std::nullopt},
      {"on, no boundary yet", true, std::nullopt, std::nullopt, false, 200ms},
      {"waiting long", true, 10min, std::nullopt, false, 500ms},
      {"waiting briefly", true, 120ms, std::nullopt, false, 120ms},
      {"boundary reached", true, -3ms, std::nullopt, true, std::nullopt},
      {"fading", true, std::nullopt, 100ms, false, 16ms},
      {"fade over", true, std::nullopt, 800ms, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schedule_ = {};
    schedule_.enabled = c.enabled;
    if (c.next_check) schedule_.next_check = MONO + *c.next_check;
    if (c.fading_for) schedule_.transition_start = MONO - *c.fading_for;
    step_at(MONO);
    EXPECT_EQ(frame_.repaint_now, c.now);
    EXPECT_EQ(frame_.repaint_after, c.after);
  }
}

TEST_F(InvertStepTest, FlipsColoursAndStyleOnceHalfwayThroughTheFade) {
  schedule_.switch_on(MONO, k1020);  // the first millisecond of 10:20: fade at once
  step_at(MONO);
  ASSERT_TRUE(schedule_.transition_start.has_value());
  step_at(MONO + 399ms);
  EXPECT_FALSE(flags_.inverted);
  EXPECT_TRUE(same(window_bg(style_), window_bg(dark_)));
  step_at(MONO + 400ms);
  EXPECT_TRUE(flags_.inverted);
  EXPECT_TRUE(same(window_bg(style_), window_bg(light_)));
  step_at(MONO + 700ms);
  step_at(MONO + 800ms);  // the fade ends, waiting for 10:30
  EXPECT_TRUE(flags_.inverted);
  EXPECT_FALSE(schedule_.transition_start.has_value());
  ASSERT_TRUE(schedule_.next_check.has_value());
  EXPECT_EQ(*schedule_.next_check - MONO, 10min);

  // White menus read dark while inverted; the next fade brings the light back.
  flags_.menu_white = true;
  step_at(MONO + 10min);
  step_at(MONO + 10min + 450ms);
  EXPECT_FALSE(flags_.inverted);
  EXPECT_TRUE(same(window_bg(style_), window_bg(light_)));
}

TEST(InvertStepFrameTest, RecoloursTheCurrentContextsStyle) {
  auto h = harness::ImGuiHarness::create();
  ASSERT_TRUE(h.ok()) << h.error().chain();
  ImGuiStyle light;
  ImGui::StyleColorsLight(&light);
  InvertSchedule schedule;
  schedule.enabled = true;
  schedule.transition_start = MonoClock::now() - 450ms;
  DisplayFlags flags;
  testing::FakeFrame frame;
  ImGui::SetCurrentContext(h.value()->context());
  schedule.step(frame, flags);
  EXPECT_TRUE(flags.inverted);
  EXPECT_TRUE(same(window_bg(ImGui::GetStyle()), window_bg(light)));
  EXPECT_EQ(frame.repaint_after, 16ms);
}

class InvertVeilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = harness::ImGuiHarness::create();
    ASSERT_TRUE(h.ok()) << h.error().chain();
    harness_ = std::move(h).value();
    schedule_.enabled = true;
    schedule_.transition_start = MONO;
  }
  // The shapes of a frame with a window, then the veil `elapsed` into the fade.
  std::vector<harness::Shape> frame_at(MonoClock::duration elapsed) {
    const ImDrawData& data = harness_->frame([&] {
      ImGui::SetNextWindowPos({100, 100});
      ImGui::Begin("page");
      ImGui::TextUnformatted("under the veil");
      ImGui::End();
      draw_invert_fade(schedule_, MONO + elapsed);
    });
    return harness::read_shapes(data);
  }
  static std::ptrdiff_t count_veils(const std::vector<harness::Shape>& shapes) {
    return std::count_if(shapes.begin(), shapes.end(), [](const harness::Shape& s) {
      return !s.glyph && (s.colour & IM_COL32(255, 255, 255, 0)) == 0 && s.max().x == 1200;
    });
  }

  std::unique_ptr<harness::ImGuiHarness> harness_;
  InvertSchedule schedule_;
};

TEST_F(InvertVeilTest, BlackOverTheWholeWindowAboveEverythingWhileTheFadeRuns) {
  const struct {
    std::chrono::microseconds elapsed;
    int alpha;
  } table[] = {{75ms, 8}, {200ms, 102}, {450ms, 120}, {700ms, 18}, {799'900us, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.elapsed.count());
    const auto shapes = frame_at(row.elapsed);
    if (row.alpha == 0) {
      // Fully transparent: ImGui leaves the rectangle out.
      EXPECT_EQ(count_veils(shapes), 0);
      continue;
    }
    ASSERT_FALSE(shapes.empty());
    const harness::Shape& veil = shapes.back();
    EXPECT_EQ(veil.colour, IM_COL32(0, 0, 0, row.alpha));
    EXPECT_FALSE(veil.glyph);
    EXPECT_EQ(veil.min().x, 0);
    EXPECT_EQ(veil.min().y, 0);
    EXPECT_EQ(veil.max().x, 1200);
    EXPECT_EQ(veil.max().y, 800);
  }
}

TEST_F(InvertVeilTest, NothingOnceTheFadeIsOverOrWithoutOne) {
  EXPECT_EQ(count_veils(frame_at(300ms)), 1);
  EXPECT_EQ(count_veils(frame_at(800ms)), 0);
  EXPECT_EQ(count_veils(frame_at(5s)), 0);
  schedule_.transition_start.reset();
  EXPECT_EQ(count_veils(frame_at(300ms)), 0);
}

}  // namespace
}  // namespace kestrave
