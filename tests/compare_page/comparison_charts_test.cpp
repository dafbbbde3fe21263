// The offset and delay charts side by side: one zoom and pan for both x axes.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compare_page/comparison_page.h"
#include "support/draw_reader.h"
#include "support/imgui_harness.h"

namespace kestrave {
namespace {

class ComparisonChartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = harness::ImGuiHarness::create();
    ASSERT_TRUE(h.ok()) << h.error().chain();
    harness_ = std::move(h).value();
    ImGui::SetCurrentContext(harness_->context());
    for (const char* label : {"1.A", "2.B"}) {
      ServerHistory& history = histories_[label];
      for (int i = 0; i < 120; ++i) {
        history.samples.push_back({.offset_s = i * 1e-4, .delay_s = 0.01 + (i % 7) * 1e-3});
      }
      history.last = history.samples.back();
    }
  }

  // One frame of the charts filling the display; whether they asked for another.
  bool frame() {
    bool again = false;
    last_ = &harness_->frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(harness_->display_size());
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      again = charts_.draw(servers_, histories_, 1.0f);
      ImGui::End();
    });
    return again;
  }

  // The x tick labels under the left and the right chart: the lowest texts.
  const std::vector<ServerEntry> servers_ = {{"1.A", "a"}, {"2.B", "b"}};

  std::pair<std::vector<std::string>, std::vector<std::string>> x_ticks() const {
    const auto runs = harness::read_text(*last_, harness_->atlas());
    // Above the axes' caption, "Sample", the lowest text.
    float caption = 0;
    for (const harness::TextRun& r : runs) caption = std::max(caption, r.max.y);
    float bottom = 0;
    for (const harness::TextRun& r : runs) {
      if (r.max.y < caption - 1) bottom = std::max(bottom, r.max.y);
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> ticks;
    for (const harness::TextRun& r : runs) {
      if (r.max.y < bottom - 1 || r.max.y > bottom + 1) continue;
      // Labels far apart may read as one run with spaces between.
      auto& side = r.centre().x < harness_->display_size().x / 2 ? ticks.first : ticks.second;
      std::istringstream words(r.text);
      for (std::string w; words >> w;) side.push_back(w);
    }
    return ticks;
  }

  std::unique_ptr<harness::ImGuiHarness> harness_;
  HistoryMap histories_;
  ComparisonCharts charts_;
  const ImDrawData* last_ = nullptr;
};

TEST_F(ComparisonChartsTest, BothChartsZoomAndPanTheirXAxesTogether) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(-1, -1);
  frame();
  frame();
  const auto automatic = x_ticks();
  ASSERT_FALSE(automatic.first.empty());
  EXPECT_EQ(automatic.first, automatic.second);
  EXPECT_NE(std::find(automatic.first.begin(), automatic.first.end(), "100"),
            automatic.first.end());

  // Zoomed in over the delay chart, the right one: the offset chart, drawn first,
  // follows in the frame the charts ask for.
  const ImVec2 delay_chart(harness_->display_size().x * 0.75f, harness_->display_size().y * 0.5f);
  io.MousePos = delay_chart;
  io.MouseWheel = 5;
  EXPECT_TRUE(frame()) << "a change the offset chart has not shown yet";
  EXPECT_FALSE(frame());
  const auto zoomed = x_ticks();
  EXPECT_NE(zoomed.second, automatic.second);
  EXPECT_EQ(zoomed.first, zoomed.second);

  // Dragged in the offset chart: the delay chart pans with it in the same frame.
  const ImVec2 offset_chart(harness_->display_size().x * 0.25f, harness_->display_size().y * 0.5f);
  io.MousePos = offset_chart;
  io.MouseDown[0] = true;
  frame();
  for (int step = 1; step <= 4; ++step) {
    io.MousePos = ImVec2(offset_chart.x + 40.0f * static_cast<float>(step), offset_chart.y);
    frame();
  }
  io.MouseDown[0] = false;
  frame();
  const auto panned = x_ticks();
  EXPECT_NE(panned.first, zoomed.first);
  EXPECT_EQ(panned.first, panned.second);

  // A double click in either returns both to automatic bounds.
  io.MousePos = delay_chart;
  for (const bool down : {true, false, true, false}) {
    io.MouseDown[0] = down;
    frame();
  }
  frame();
  EXPECT_EQ(x_ticks(), automatic);
}

}  // namespace
}  // namespace kestrave
