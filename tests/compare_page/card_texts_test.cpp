#include "compare_page/card_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/time_zone.h"

namespace kestrave {
namespace {

// Every character 10 wide: widths are easy to reckon.
float ten_per_character(std::string_view text) {
  float n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) n += 10;
  }
  return n;
}

TEST(CardTextsTest, ALongLabelIsCutAndTheHostKept) {
  const struct {
    const char* label;
    const char* host;
    float width;
    const char* title;
  } cases[] = {
      {"1.Google", "g.test", 200, "1.Google (g.test)"},  // 170 wide: whole
      {"1.Google", "g.test", 170, "1.Google (g.test)"},  // exactly
      {"Primary reference at Frankfurt", "127.0.0.1:44024", 280,
       "Primary r\u2026 (127.0.0.1:44024)"},
      {"\u5927\u962a \u30b5\u30fc\u30d0\u30fc \u7b2c\u4e8c", "127.0.0.1:9", 200,
       "\u5927\u962a \u30b5\u30fc\u2026 (127.0.0.1:9)"},
      // A host too wide for the card on its own: the whole title is cut.
      {"Some label", "a-very-long-host-name.example.org", 120, "Some label \u2026"},
  };
  for (const auto& c : cases) {
    const std::string title = card_title(c.label, c.host, c.width, ten_per_character);
    EXPECT_EQ(title, c.title) << c.label;
    EXPECT_LE(ten_per_character(title), c.width) << c.label;
  }
}

TEST(CardTextsTest, MedianAndJitterOfTheRun) {
  ServerFigures f;
  EXPECT_FALSE(median_jitter_text(f));
  f.median_offset_s = 0.008012;
  EXPECT_EQ(median_jitter_text(f), "median +8.012 ms");  // one answer: no spread yet
  f.jitter_s = 0.000512;
  EXPECT_EQ(median_jitter_text(f), "median +8.012 ms, jitter \u00b1 0.512 ms");
  f.median_offset_s = -0.0298074;  // the minus sign of the offset line, not a hyphen
  EXPECT_EQ(median_jitter_text(f),
            "median \u2212"
            "29.807 ms, jitter \u00b1 0.512 ms");
}

TEST(CardTextsTest, RunStatusTellsProgressStopAndEnd) {
  const testing::ScopedTimeZone utc("UTC");
  const auto at = LocalDateTime::from_unix_ns(1'797'411'903'042'000'000);  // 09:05:03.042
  const struct {
    std::uint64_t run;
    std::uint32_t cycle, cycles;
    bool ended, stopped;
    std::optional<LocalDateTime> finished_at;
    const char* text;
  } cases[] = {
      {0, 0, 0, false, false, std::nullopt, ""},
      {2, 12, 60, false, false, std::nullopt, "Run 2: cycle 12 / 60"},
      {2, 12, 60, false, true, std::nullopt, "Run 2: stopping"},
      {2, 12, 60, true, true, at, "Run 2 finished at 09:05:03"},
      {3, 60, 60, true, false, at, "Run 3 finished at 09:05:03"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_status_text(c.run, c.cycle, c.cycles, c.ended, c.stopped, c.finished_at), c.text);
  }
  EXPECT_EQ(run_title(2, at), "Run 2, since 09:05:03");
  EXPECT_EQ(run_title(2, std::nullopt), "Run 2");
  // A finished run's figures say so.
  const auto end = LocalDateTime::from_unix_ns(1'797'412'083'999'000'000);  // 09:08:03.999
  EXPECT_EQ(run_title(1, at, end), "Run 1, 09:05:03 \u2013 09:08:03");
  EXPECT_EQ(run_title(1, std::nullopt, end), "Run 1, finished at 09:08:03");
}

// A marker at each run's first sample in the history that shows the most.
TEST(CardTextsTest, RunMarkersAtEachRunsFirstSample) {
  const testing::ScopedTimeZone utc("UTC");
  const auto at = LocalDateTime::from_unix_ns(1'797'411'903'042'000'000);  // 09:05:03.042
  HistoryMap h{{"A", {}}, {"B", {}}};
  for (const std::uint64_t run : {1, 1, 1, 2, 2, 3}) h["A"].samples.push_back({.run = run});
  for (const std::uint64_t run : {2, 3}) h["B"].samples.push_back({.run = run});
  const std::vector<ServerEntry> servers = {{"B", "b"}, {"A", "a"}};
  const auto start_of = [&](std::uint64_t run) -> std::optional<LocalDateTime> {
    if (run == 2) return at;
    return std::nullopt;
  };
  using Markers = std::vector<std::pair<double, std::string>>;
  EXPECT_EQ(run_markers(servers, h, start_of),
            (Markers{{0, "Run 1"}, {3, "Run 2 09:05:03"}, {5, "Run 3"}}));
  EXPECT_TRUE(run_markers({}, h, start_of).empty());
}

}  // namespace
}  // namespace kestrave
