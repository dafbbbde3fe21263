// The comparison page as a person sees it, drawn in headless frames.

#include "compare_page/comparison_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "compare/server_comparison.h"
#include "compare_page/page_colours.h"
#include "compare_page/server_card.h"
#include "compare_page/stats_table.h"
#include "fonts/font_set.h"
#include "ntp/query_failure.h"
#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/imgui_harness.h"
#include "support/test_runtime.h"
#include "support/time_zone.h"
#include "ui/gui_scale.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using harness::ImGuiHarness;
using harness::TextRun;

class ComparisonPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = testing::make_harness();
    ASSERT_NE(harness_, nullptr);
    runtime_ = testing::make_runtime();
    ASSERT_NE(runtime_, nullptr);
  }

  // The page of `c`, its frames settled, read by the shared driver.
  testing::GuiDriver& show(ServerComparison& c) {
    if (shown_ != &c) {
      shown_ = &c;
      view_ = std::make_unique<ComparisonPage>(c);
      page_ = std::make_unique<testing::GuiDriver>(*harness_, [this] {
        ui::PanelLayout layout;
        view_->show(frame_, layout, flags_, harness_->fonts().monospace());
      });
    }
    page_->settle();
    return *page_;
  }

  std::unique_ptr<ImGuiHarness> harness_;
  std::unique_ptr<Runtime> runtime_;
  testing::FakeFrame frame_;
  DisplayFlags flags_;
  std::unique_ptr<ComparisonPage> view_;
  std::unique_ptr<testing::GuiDriver> page_;
  ServerComparison* shown_ = nullptr;
};

NtpQueryFn answer(std::chrono::nanoseconds ahead, std::chrono::nanoseconds delay) {
  return [=](std::string_view, std::chrono::nanoseconds) -> Result<NtpSample> {
    const auto t1 = WallClock::now();
    return NtpSample{t1, t1 + delay / 2 + ahead, t1 + delay / 2 + ahead, t1 + delay, 1};
  };
}

TEST_F(ComparisonPageTest, CardsShowWaitingBeforeAnyRunAndTheControlBarWithTheMenu) {
  auto c = ServerComparison::create(*runtime_, {{"1.Google", "time.google.com"}, {"2.X", "x"}});
  testing::GuiDriver& page = show(*c);
  const auto& runs = page.runs;
  const TextRun* title = page.find("1.Google (time.google.com)");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(page.find("2.X (x)"), nullptr);
  // Nothing was asked yet: no card says it was lost, and the empty charts say how
  // to start.
  const auto waiting = std::count_if(runs.begin(), runs.end(), [](const TextRun& r) {
    return r.text == "Not asked yet" && r.colour == COMPARE_NO_DATA;
  });
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                          [](const TextRun& r) {
                            return r.text == "Press Manual NTP Update to start a run";
                          }),
            2);
  EXPECT_FALSE(page.shows("LOST"));
  EXPECT_EQ(page.run_containing("consensus"), nullptr) << "nothing before the first results";
  EXPECT_EQ(page.run_containing("This computer"), nullptr);
  EXPECT_EQ(page.find(CONSENSUS_NAME), nullptr) << "no band, nothing in the legend";
  for (const char* text :
       {"NTP Time Comparison", "Interval(s)", "Repeat", "Manual NTP Update", "System Clock:"}) {
    EXPECT_TRUE(page.shows(text)) << text;
  }
  // The page fills its area with its own colour; without samples no chart has lines.
  EXPECT_FALSE(harness::shapes_with_colour(page.shapes, COMPARE_PAGE_FILL).empty());
  EXPECT_EQ(page.find("Offset (ms)"), nullptr);  // drawn turned: not a flat run
  EXPECT_EQ(frame_.repaint_after, 100ms);

  flags_.menu_visible = false;
  show(*c);
  EXPECT_EQ(page.find("Manual NTP Update"), nullptr);
  EXPECT_NE(page.find("1.Google (time.google.com)"), nullptr);
}

TEST_F(ComparisonPageTest, ReadsInTheLightStyleWithJapaneseAndLongTitles) {
  const std::vector<ServerEntry> servers = {
      {"東京", "ntp.tokyo.example"},
      {"大阪サーバー", "127.0.0.1:1123"},
      {"Frankfurt-Bad-Homburg-Reference", "ntp.frankfurt.example"},
      {"2.X", "x"}};
  std::vector<std::string> texts;
  for (const ServerEntry& s : servers) texts.insert(texts.end(), {s.label, s.host});
  harness_ = testing::make_harness({}, texts);
  ASSERT_NE(harness_, nullptr);
  ImGui::SetCurrentContext(harness_->context());
  flags_.menu_white = true;
  apply_theme(ImGui::GetStyle(), flags_.menu_white, flags_.inverted);
  auto c = ServerComparison::create(*runtime_, servers);
  testing::GuiDriver& page = show(*c);
  const auto& runs = page.runs;

  // Real glyphs (the replacement mark would read as U+FFFD), dark on the page's
  // light fill: the page follows the style, to its cards' frames.
  for (const char* title : {"東京 (ntp.tokyo.example)", "大阪サーバー (127.0.0.1:1123)"}) {
    const TextRun* run = page.find(title);
    ASSERT_NE(run, nullptr) << title;
    EXPECT_EQ(run->colour, page_colour(COMPARE_BRIGHT, true));
  }
  EXPECT_FALSE(
      harness::shapes_with_colour(page.shapes, page_colour(COMPARE_PAGE_FILL, true)).empty());
  EXPECT_TRUE(harness::shapes_with_colour(page.shapes, COMPARE_PAGE_FILL).empty());
  EXPECT_FALSE(
      harness::shapes_with_colour(page.shapes, page_colour(COMPARE_CARD_FILL, true)).empty());
  EXPECT_TRUE(harness::shapes_with_colour(page.shapes, COMPARE_CARD_FILL).empty());
  // A title longer than its 280-point card has its label cut short with "…" before
  // the next card, and keeps the host.
  const auto long_title = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) {
    return r.text.starts_with("Frankfurt-Bad") &&
           r.text.ends_with("\u2026 (ntp.frankfurt.example)");
  });
  ASSERT_NE(long_title, runs.end());
  EXPECT_LE(long_title->max.x - long_title->min.x, 280.0f);
  const TextRun* next = page.find("2.X (x)");
  ASSERT_NE(next, nullptr);
  EXPECT_LT(long_title->max.x, next->min.x);

  // The light bar's system clock is dark blue; the captions share the fields' line
  // (text of whole-pixel layout: within half a pixel).
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const TextRun& r) {
    return r.colour == COMPARE_ACCENT_ON_LIGHT && r.text.size() == 12;  // HH:MM:SS.mmm
  }));
  const auto starting = [&](std::string_view text) {
    const auto it = std::find_if(runs.begin(), runs.end(),
                                 [&](const TextRun& r) { return r.text.starts_with(text); });
    return it == runs.end() ? nullptr : &*it;
  };
  const TextRun* captions = starting("NTP Time Comparison");  // with "Interval(s)" when aligned
  // The field's text, in the captions' colour here, reads on as part of their run.
  ASSERT_NE(captions, nullptr);
  EXPECT_NE(captions->text.find("Interval(s)"), std::string::npos);
  EXPECT_TRUE(captions->text.ends_with(" " + std::to_string(c->cycle_interval_secs)))
      << captions->text;
}

TEST_F(ComparisonPageTest, CardsAndChartsShowSamplesInTheirColours) {
  auto c = ServerComparison::create(*runtime_, {{"1.Ahead", "a"}, {"2.Behind", "b"}}, {});
  // Feed results straight through a run with fake answers.
  auto fed = ServerComparison::create(*runtime_, {{"1.Ahead", "a"}}, answer(5s, 25'100us));
  fed->cycle_count = 1;
  fed->start_run();
  for (int i = 0; i < 4000 && !fed->histories().at("1.Ahead").last; ++i) {
    std::this_thread::sleep_for(5ms);
    fed->apply_pending_results();
  }
  ASSERT_TRUE(fed->histories().at("1.Ahead").last);
  testing::GuiDriver& page = show(*fed);
  const auto& runs = page.runs;
  const TextRun* offset = page.find("Offset: +5000.000 ms (computer behind)");
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->colour, COMPARE_ACCENT);
  const TextRun* delay = page.find("Delay: 25.100 ms");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->colour, COMPARE_ACCENT);
  const TextRun* stratum = page.find("Stratum: 1");
  ASSERT_NE(stratum, nullptr);
  EXPECT_EQ(stratum->colour, COMPARE_BRIGHT);
  // The legend names the server in each chart, and each chart draws its point.
  const auto legend =
      std::count_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == "1.Ahead"; });
  EXPECT_EQ(legend, 2);
  // 2 dots, 2 legend swatches and the card's, all in the colour of its label.
  EXPECT_EQ(
      harness::shapes_with_colour(page.shapes, line_colours(fed->servers()).at("1.Ahead")).size(),
      5u);
  // The card tells the run's median and jitter (none yet from one sample).
  EXPECT_TRUE(page.shows("median +5000.000 ms"));
  (void)c;
}

// One answering server, one that refuses service: the table and the hover say
// how each did.
TEST_F(ComparisonPageTest, StatsTableAndHoverTellHowEachServerDid) {
  const NtpQueryFn query = [](std::string_view host,
                              std::chrono::nanoseconds) -> Result<NtpSample> {
    if (host == "deny") {
      return Error("invalid stratum=0 (Kiss-o-Death)").with_kind(make_kiss_error_code(KISS_DENY));
    }
    const auto t1 = WallClock::now();
    NtpSample sample{t1, t1 + 6ms, t1 + 6ms, t1 + 2ms, 2};
    sample.server.reference_id = {192, 0, 2, 7};
    sample.server.reference_time = t1 - 16s;  // a clock that was set
    sample.server.precision = -30;              // a nanosecond: too fine to show
    return sample;
  };
  auto c = ServerComparison::create(*runtime_, {{"1.Good", "good"}, {"2.Deny", "deny"}}, query);
  c->cycle_count = 1;
  c->start_run();
  for (int i = 0; i < 4000 && c->histories().at("2.Deny").failure.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    c->apply_pending_results();
  }
  ASSERT_TRUE(c->histories().at("1.Good").last);
  ComparisonPage view(*c);
  testing::GuiDriver page(*harness_, [&] {
    ui::PanelLayout layout;
    view.show(frame_, layout, flags_, harness_->fonts().monospace());
  });
  page.settle();
  EXPECT_FALSE(page.shows("Jitter (ms)"));  // off until asked for
  page.click("Stats");
  page.settle();
  for (const char* header : STATS_HEADERS) EXPECT_TRUE(page.shows(header)) << header;
  // Over the cards, in the heading size: how far off this computer is.
  const harness::TextRun* consensus = page.run_containing("This computer is 5.000 ms behind");
  ASSERT_NE(consensus, nullptr);
  EXPECT_TRUE(consensus->text.ends_with("one server only, nothing to compare it with (1 lost)"))
      << consensus->text;
  EXPECT_FLOAT_EQ(consensus->size, FontOptions{}.heading_points);  // at scale 1
  EXPECT_LT(consensus->max.y, page.find("1.Good (good)")->min.y);
  EXPECT_NE(page.find(CONSENSUS_NAME), nullptr) << "named in the offset chart's legend";
  EXPECT_TRUE(page.shows("Verdict"));
  // The verdict beside each server: the one that answered is alone, so trusted.
  const harness::TextRun* trusted = page.find("Trusted", "1.Good");
  ASSERT_NE(trusted, nullptr);
  EXPECT_EQ(trusted->colour, verdict_colour(VerdictState::Trusted));
  EXPECT_NE(page.find("LOST", "2.Deny"), nullptr);
  // 1.Good: one answer, offset 5 ms, delay 2 ms, no jitter from one sample, not
  // authenticated.
  for (const char* cell : {"0.0", "+5.000", "2.000", "\u2013", "no"}) {
    EXPECT_NE(page.find(cell, "1.Good"), nullptr) << cell;
  }
  EXPECT_NE(page.find("100.0", "2.Deny"), nullptr);

  // The refused server's card is LOST with why in short under it; hovering it
  // says it whole, with its figures.
  const harness::TextRun* title = page.find("2.Deny (deny)");
  ASSERT_NE(title, nullptr);
  const harness::TextRun* lost = page.find("LOST");
  const harness::TextRun* reason = page.find("Kiss-o'-Death DENY");
  ASSERT_NE(lost, nullptr);
  ASSERT_NE(reason, nullptr);
  // At the card's left edge, where its colour swatch starts the title's line.
  EXPECT_LT(lost->min.x, title->min.x);
  EXPECT_NEAR(reason->min.x, lost->min.x, 1.0f);
  EXPECT_GT(reason->min.y, lost->min.y) << "under LOST";
  page.mouse(title->centre());
  page.settle();
  EXPECT_TRUE(page.shows("Kiss-o'-Death DENY: the server refused service"));
  EXPECT_TRUE(page.shows("Failed: 1"));
  EXPECT_FALSE(page.shows("Jitter:")) << "no figure the run does not have";
  page.mouse(page.find("1.Good (good)")->centre());
  page.settle();
  EXPECT_FALSE(page.shows("refused service"));
  // The good server's hover says why it is trusted and what its reply said.
  EXPECT_NE(page.run_containing("lies in the agreed"), nullptr);
  EXPECT_TRUE(page.shows("Reference ID: 192.0.2.7"));
  EXPECT_TRUE(page.shows("Leap: none"));
  EXPECT_TRUE(page.shows("Root dispersion: 0.000 ms"));
  EXPECT_TRUE(page.shows("Root distance \u03BB: 1.000 ms"));  // half the 2 ms delay
  EXPECT_TRUE(page.shows("Answered: 1"));
  EXPECT_TRUE(page.shows("NTS: no"));
}

// At 800 × 600 points, at scale 1 and 2, with long and Japanese labels: nothing of
// the bar, the cards or the time snapshot reaches past the window's right edge,
// and the snapshot's box ends above the charts.
TEST(ComparisonPageWidthTest, NothingRunsOffANarrowWindow) {
  const std::vector<ServerEntry> servers = {
      {"1.Ahead", "127.0.0.1:40477"},
      {"東京", "127.0.0.1:37686"},
      {"Primary GPS-disciplined stratum-1 reference at Frankfurt", "127.0.0.1:1"},
      {"大阪 サーバー 第二", "127.0.0.1:2"},
      {"5.Silent", "127.0.0.1:3"},
      {"6.Rate", "127.0.0.1:4"}};
  std::vector<std::string> texts;
  for (const ServerEntry& s : servers) texts.insert(texts.end(), {s.label, s.host});
  auto runtime = testing::make_runtime();
  ASSERT_NE(runtime, nullptr);
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    auto h = testing::make_harness({{800 * scale, 600 * scale}, scale, true}, texts);
    ASSERT_NE(h, nullptr);
    ImGui::SetCurrentContext(h->context());
    ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), scale);
    auto c = ServerComparison::create(*runtime, servers);
    for (std::size_t i = 0; i < 4; ++i) {
      c->results_sender().send({servers[i].label, servers[i].host,
                                ComparisonSample{0.001 * static_cast<double>(i), 0.002, 2}});
    }
    c->apply_pending_results();
    c->maybe_take_snapshot(MonoClock::now() + 11s);
    ASSERT_FALSE(c->snapshots().empty());
    ComparisonPage view(*c);
    view.show_stats = true;
    testing::FakeFrame frame;
    frame.gui_scale = scale;
    DisplayFlags flags;
    testing::GuiDriver page(*h, [&] {
      ui::PanelLayout layout;
      view.show(frame, layout, flags, h->fonts().monospace());
    });
    page.settle();
    for (const TextRun& r : page.runs) EXPECT_LE(r.max.x, 800 * scale + 0.5f) << r.text;
    // The snapshot's times within its box, inside the page's margin of 8 points.
    const TextRun* last_time = page.run_containing("大阪");
    ASSERT_NE(last_time, nullptr);
    EXPECT_LE(last_time->max.x, (800 - 8) * scale);
    // No two servers' lines share a colour: the chart's legend and the cards agree.
    const auto colours = line_colours(servers);
    for (const char* label : {"東京", "Primary GPS-disciplined stratum-1 reference at Frankfurt"}) {
      EXPECT_FALSE(harness::shapes_with_colour(page.shapes, colours.at(label)).empty()) << label;
    }
    EXPECT_NE(colours.at("東京"),
              colours.at("Primary GPS-disciplined stratum-1 reference at Frankfurt"));
    for (const char* text : {"Log CSV", "Stats", "Manual NTP Update"}) {
      EXPECT_TRUE(page.shows(text)) << text;
    }
    const TextRun* snapshot = page.run_containing("Time snapshot at");
    const TextRun* header = page.run_containing("Server");
    ASSERT_TRUE(snapshot && header);
    EXPECT_LT(snapshot->max.y, header->min.y);
  }
}

// In a tall window the card strip is as tall as its cards: what follows them
// starts right under their last line, not a quarter of the page further down.
TEST(ComparisonPageHeightTest, AFullScreenPageLeavesNoEmptyStripUnderTheCards) {
  const std::vector<ServerEntry> servers = {{"1.A", "a"}, {"2.B", "b"}, {"3.C", "c"}};
  auto runtime = testing::make_runtime();
  ASSERT_NE(runtime, nullptr);
  auto h = testing::make_harness({{2400, 1600}, 1.0f, true}, {});
  ASSERT_NE(h, nullptr);
  ImGui::SetCurrentContext(h->context());
  auto c = ServerComparison::create(*runtime, servers);
  for (const ServerEntry& s : servers) {
    for (int i = 0; i < 2; ++i) {
      c->results_sender().send({s.label, s.host, ComparisonSample{0.001, 0.002, 2}});
    }
  }
  c->apply_pending_results();
  c->maybe_take_snapshot(MonoClock::now() + 11s);
  ComparisonPage view(*c);
  testing::FakeFrame frame;
  DisplayFlags flags;
  testing::GuiDriver page(*h, [&] {
    ui::PanelLayout layout;
    view.show(frame, layout, flags, h->fonts().monospace());
  });
  page.settle();
  const TextRun* last_card_line = page.run_containing("median");
  const TextRun* snapshot = page.run_containing("Time snapshot at");
  ASSERT_TRUE(last_card_line && snapshot);
  // Room for the strip's sideways scroll bar and the spacing around it, no more.
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_LT(snapshot->min.y - last_card_line->max.y, style.ScrollbarSize + 4 * style.ItemSpacing.y +
                                                         2 * style.WindowPadding.y +
                                                         ImGui::GetTextLineHeight());
}

// A page of `count` servers, labelled "1.S" …, after a run of one cycle in which
// each answered, and a snapshot.
std::unique_ptr<ServerComparison> page_of(Runtime& runtime, int count) {
  std::vector<ServerEntry> servers;
  for (int i = 1; i <= count; ++i) servers.push_back({std::to_string(i) + ".S", "127.0.0.1:1"});
  auto c = ServerComparison::create(runtime, servers, answer(0ms, 2ms));
  c->cycle_count = 1;
  c->start_run();
  const auto answered = [&] {
    return std::all_of(servers.begin(), servers.end(),
                       [&](const ServerEntry& s) { return c->histories().at(s.label).last; });
  };
  for (int i = 0; i < 4000 && !answered(); ++i) {
    std::this_thread::sleep_for(5ms);
    c->apply_pending_results();
  }
  EXPECT_TRUE(answered());
  c->maybe_take_snapshot(MonoClock::now() + 11s);
  return c;
}

// Every server's verdict in view at 1,200 × 800 points, at scale 1 and 2, up to 16
// servers: the cards wrap into rows, and take their compact form where the full
// ones would leave the charts too little room.
TEST(ComparisonPageCardsTest, EveryVerdictIsInViewUpToSixteenServers) {
  auto runtime = testing::make_runtime();
  ASSERT_NE(runtime, nullptr);
  for (const float scale : {1.0f, 2.0f}) {
    for (const int count : {4, 6, 16}) {
      SCOPED_TRACE(::testing::Message() << count << " servers @" << scale);
      auto h = testing::make_harness({{1200 * scale, 800 * scale}, scale, true});
      ASSERT_NE(h, nullptr);
      ImGui::SetCurrentContext(h->context());
      ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), scale);
      auto c = page_of(*runtime, count);
      ComparisonPage view(*c);
      testing::FakeFrame frame;
      frame.gui_scale = scale;
      DisplayFlags flags;
      testing::GuiDriver page(*h, [&] {
        ui::PanelLayout layout;
        view.show(frame, layout, flags, h->fonts().monospace());
      });
      page.settle();
      // The fake's replies carry no reference time: every server is
      // unsynchronised, and says so in view.
      int words = 0;
      for (const TextRun& r : page.runs) {
        if (r.text != "Unsynchronised") continue;
        EXPECT_EQ(r.colour, verdict_colour(VerdictState::Unsynchronised));
        ++words;
        EXPECT_GE(r.min.x, 0.0f);
        EXPECT_LE(r.max.x, 1200 * scale);
        EXPECT_LE(r.max.y, 800 * scale) << r.text;
      }
      EXPECT_EQ(words, count);
      // Each server's label whole or cut short with "…", inside the window.
      for (int i = 1; i <= count; ++i) {
        const std::string label = std::to_string(i) + ".S";
        const auto title = std::find_if(page.runs.begin(), page.runs.end(), [&](const TextRun& r) {
          return r.text.starts_with(label) && r.colour == COMPARE_BRIGHT;
        });
        ASSERT_NE(title, page.runs.end()) << label;
        EXPECT_LE(title->max.x, 1200 * scale) << label;
        EXPECT_LE(title->max.y, 800 * scale) << label;
      }
      // Four and six servers in full cards; sixteen in compact ones (no stratum).
      EXPECT_EQ(page.shows("Stratum: 1"), count <= 6) << count;
      EXPECT_EQ(page.run_containing(" ms  2.000 ms") != nullptr, count > 6) << count;
    }
  }
}

// At sizes where the parts do not fit together, each keeps a readable height and
// the page scrolls: scrolled down, both charts show a plot of at least 160
// points, and the Stats table at least three rows.
TEST(ComparisonPageCardsTest, ChartsAndTableKeepTheirHeightAndThePageScrolls) {
  auto runtime = testing::make_runtime();
  ASSERT_NE(runtime, nullptr);
  struct Case {
    ImVec2 pixels;
    float scale;
  };
  for (const Case& k : {Case{{1600, 1000}, 2.0f}, Case{{1600, 1200}, 2.0f}, Case{{800, 600}, 1.0f},
                        Case{{1200, 800}, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << k.pixels.x << " x " << k.pixels.y << " @" << k.scale);
    auto h = testing::make_harness({k.pixels, k.scale, true});
    ASSERT_NE(h, nullptr);
    ImGui::SetCurrentContext(h->context());
    ImGui::GetStyle() = ui::scaled_style(ImGui::GetStyle(), k.scale);
    auto c = page_of(*runtime, 7);
    ComparisonPage view(*c);
    view.show_stats = true;
    testing::FakeFrame frame;
    frame.gui_scale = k.scale;
    DisplayFlags flags;
    testing::GuiDriver page(*h, [&] {
      ui::PanelLayout layout;
      view.show(frame, layout, flags, h->fonts().monospace());
    });
    page.settle();
    // The wheel over the page's top scrolls it down, as far as it goes.
    const TextRun* first = page.run_containing("1.S");
    ASSERT_NE(first, nullptr);
    page.mouse(first->centre());
    for (int i = 0; i < 10; ++i) {
      page.io().MouseWheel = -5.0f;
      page.draw();
    }
    page.io().MouseWheel = 0.0f;
    page.mouse_away();
    page.settle();
    for (const LineChart* chart : {&view.charts().offset_chart(), &view.charts().delay_chart()}) {
      const ChartRect& plot = chart->plot_rect();
      EXPECT_GE(plot.height(), 160 * k.scale);
      EXPECT_GE(plot.min.y, 0.0f);
      EXPECT_LE(plot.max.y, k.pixels.y);
    }
    // The table's label cells (the cards' titles are in their own colour), whole
    // inside the table and the window.
    int rows = 0;
    for (int i = 1; i <= 7; ++i) {
      const bool seen = std::any_of(page.runs.begin(), page.runs.end(), [&](const TextRun& r) {
        return r.text == std::to_string(i) + ".S" && r.colour != COMPARE_BRIGHT &&
               r.min.y >= std::max(r.clip_rect.y, 0.0f) &&
               r.max.y <= std::min(r.clip_rect.w, k.pixels.y);
      });
      rows += seen ? 1 : 0;
    }
    EXPECT_GE(rows, 3);
  }
}

// While a run goes on its figures are "since" its start; once it has ended, the
// consensus line and the Stats table's title say they are those of the finished
// run, from its start to its end.
TEST(ComparisonPageRunTest, AFinishedRunsFiguresSaySo) {
  const testing::ScopedTimeZone utc("UTC");
  auto runtime = testing::make_runtime();
  ASSERT_NE(runtime, nullptr);
  auto h = testing::make_harness();
  ASSERT_NE(h, nullptr);
  ImGui::SetCurrentContext(h->context());
  const NtpQueryFn synchronised = [](std::string_view, std::chrono::nanoseconds) {
    const auto t1 = WallClock::now();
    NtpSample sample{t1, t1 + 6ms, t1 + 6ms, t1 + 2ms, 2};
    sample.server.reference_time = t1 - 16s;
    sample.server.precision = -30;  // a nanosecond: too fine to show
    return Result<NtpSample>(sample);
  };
  auto c = ServerComparison::create(*runtime, {{"1.A", "a"}}, synchronised);
  c->cycle_count = 1;
  ComparisonPage view(*c);
  view.show_stats = true;
  testing::FakeFrame frame;
  DisplayFlags flags;
  testing::GuiDriver page(*h, [&] {
    ui::PanelLayout layout;
    view.show(frame, layout, flags, h->fonts().monospace());
  });
  c->start_run();
  for (int i = 0; i < 4000 && !c->run_progress().ended; ++i) {
    std::this_thread::sleep_for(5ms);
    page.draw();
  }
  ASSERT_TRUE(c->run_progress().ended);
  page.settle();
  const auto started = c->run_started_at(1);
  ASSERT_TRUE(started);
  const std::string from = "Run 1, " + started->format_hms() + " \u2013 ";
  const auto title = std::find_if(page.runs.begin(), page.runs.end(), [&](const TextRun& r) {
    return r.text.starts_with(from) && r.text.find(':', from.size() + 8) == std::string::npos;
  });
  ASSERT_NE(title, page.runs.end()) << "the table's title";
  EXPECT_EQ(title->text.size(), from.size() + 8) << title->text;  // HH:MM:SS
  const TextRun* consensus = page.run_containing(": This computer is 5.000 ms behind");
  ASSERT_NE(consensus, nullptr);
  EXPECT_TRUE(consensus->text.starts_with(title->text)) << consensus->text;
  EXPECT_EQ(page.run_containing("since"), nullptr);
}

TEST(ComparisonCardTest, SnapshotRowsInSettingsOrderWithShortenedLabels) {
  const testing::ScopedTimeZone utc("UTC");
  const auto t = LocalDateTime::from_unix_ns(1'797'411'903'042'000'000);  // 09:05:03.042
  const TimeSnapshot snap{
      .taken_at = t,
      .server_times = {{"exactly14chars", t.plus(1s)}, {"fifteen-letters", t.plus(-2ms)}}};
  const std::vector<ServerEntry> servers{
      {"fifteen-letters", "h"}, {"no-sample", "h"}, {"exactly14chars", "h"}};
  EXPECT_EQ(snapshot_rows(servers, snap), (std::vector<std::pair<std::string, std::string>>{
                                              {"System", "09:05:03.042"},
                                              {"fifteen-lette\u2026", "09:05:03.040"},
                                              {"exactly14chars", "09:05:04.042"}}));
}

}  // namespace
}  // namespace kestrave
