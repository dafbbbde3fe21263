// The offset and delay charts side by side: one zoom and pan for both x axes.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compare_page/comparison_page.h"
#include "support/draw_reader.h"
#include "support/imgui_harness.h"
#include "ui/opaque_fill.h"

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
      again = charts_.draw(servers_, histories_, revision_, 1.0f);
      ImGui::End();
    });
    return again;
  }

  const std::vector<ServerEntry> servers_ = {{"1.A", "a"}, {"2.B", "b"}};

  // The x tick labels under the left and the right chart: the lowest texts above
  // the axes' caption, "Sample" (the legends lie under it).
  std::pair<std::vector<std::string>, std::vector<std::string>> x_ticks() const {
    const auto runs = harness::read_text(*last_, harness_->atlas());
    float caption = 0;
    for (const harness::TextRun& r : runs) {
      if (r.text.find("Sample") != std::string::npos) caption = std::max(caption, r.max.y);
    }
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

  // The offset chart's plot in the last frame: the second opaque fill, after its
  // frame's.
  ChartRect offset_plot() const {
    std::vector<ui::OpaqueFill> fills;
    for (int l = 0; l < last_->CmdListsCount; ++l) {
      for (const ImDrawCmd& cmd : last_->CmdLists[l]->CmdBuffer) {
        if (auto fill = ui::opaque_fill_of(*last_->CmdLists[l], cmd)) fills.push_back(*fill);
      }
    }
    return fills.size() < 2 ? ChartRect{} : ChartRect{fills[1].min, fills[1].max};
  }

  std::unique_ptr<harness::ImGuiHarness> harness_;
  HistoryMap histories_;
  std::uint64_t revision_ = 1;  // bumped with every change to histories_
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

// The charts take their lines again when the revision changes, and only then;
// meanwhile the readout reads the samples the lines were made from.
TEST_F(ComparisonChartsTest, NewSamplesShowWithTheirRevisionAndTheReadoutReadsTheLinesShown) {
  histories_.clear();
  ServerHistory& a = histories_["1.A"];
  // Samples 5 ms ahead, a second apart: a flat line across the plot's middle.
  const auto add = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const auto at = WallClock::time_point{} + std::chrono::hours(24 * 365 * 50) +
                      std::chrono::seconds(a.samples.size());
      a.samples.push_back({.offset_s = 0.005, .delay_s = 0.01, .server_transmit = at});
    }
    a.last = a.samples.back();
    ++revision_;
  };
  // The readout with the pointer on sample `k` of `count`.
  ImGuiIO& io = ImGui::GetIO();
  const auto read_at = [&](std::size_t k, std::size_t count) {
    const ChartRect plot = offset_plot();
    io.MousePos =
        ImVec2(plot.min.x + plot.width() * static_cast<float>(k) / static_cast<float>(count - 1),
               plot.centre().y);
    frame();
    frame();
    std::string text;
    for (const harness::TextRun& r : harness::read_text(*last_, harness_->atlas())) {
      text += r.text + "\n";
    }
    io.MousePos = ImVec2(-1, -1);
    return text;
  };
  const auto expected = [&](std::size_t k) {
    return "#" + std::to_string(k) + ": 5.000 ms, " + sample_time_text(a.samples[k]);
  };

  // The offset chart's last sample tick.
  const auto last_tick = [&] {
    const auto ticks = x_ticks().first;
    return ticks.empty() ? -1 : std::stoi(ticks.back());
  };

  add(100);
  io.MousePos = ImVec2(-1, -1);
  frame();
  frame();
  EXPECT_GE(last_tick(), 80);
  EXPECT_LT(last_tick(), 100);
  for (int i = 0; i < 3; ++i) frame();  // lines kept from frame to frame
  EXPECT_NE(read_at(40, 100).find(expected(40)), std::string::npos) << expected(40);

  add(100);
  frame();
  EXPECT_GE(last_tick(), 150) << "the new samples in the frame that brings them";
  EXPECT_NE(read_at(160, 200).find(expected(160)), std::string::npos) << expected(160);
}

// A falseticker 300 ms off leaves the offset chart's range to the servers that
// agree, and shows at its edge; the delay chart keeps every server in range.
TEST_F(ComparisonChartsTest, AFalsetickerLeavesTheOffsetRangeToTheServersThatAgree) {
  ServerHistory& off = histories_["3.Off"];
  for (int i = 0; i < 120; ++i) off.samples.push_back({.offset_s = 0.3, .delay_s = 0.5});
  off.last = off.samples.back();
  const std::vector<ServerEntry> servers = {{"1.A", "a"}, {"2.B", "b"}, {"3.Off", "c"}};
  ComparisonVerdict verdict;
  verdict.servers["1.A"].state = VerdictState::Trusted;
  verdict.servers["2.B"].state = VerdictState::Undecided;
  verdict.servers["3.Off"].state = VerdictState::Falseticker;
  const auto draw = [&](const ComparisonVerdict* v) {
    ++revision_;
    for (int i = 0; i < 2; ++i) {
      last_ = &harness_->frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(harness_->display_size());
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        charts_.draw(servers, histories_, revision_, 1.0f, {}, {}, v);
        ImGui::End();
      });
    }
    return harness::read_text(*last_, harness_->atlas());
  };
  const auto shows = [](const std::vector<harness::TextRun>& runs, std::string_view text) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const harness::TextRun& r) { return r.text == text; });
  };
  // The agreeing servers' offsets run from 0 to 11.9 ms.
  auto runs = draw(&verdict);
  EXPECT_LT(charts_.offset_chart().y_range().max, 20.0);
  EXPECT_TRUE(shows(runs, "+300 ms"));
  EXPECT_GT(charts_.delay_chart().y_range().max, 500.0);
  // Without verdicts every line counts.
  runs = draw(nullptr);
  EXPECT_GT(charts_.offset_chart().y_range().max, 300.0);
  EXPECT_FALSE(shows(runs, "+300 ms"));
}

}  // namespace
}  // namespace kestrave
