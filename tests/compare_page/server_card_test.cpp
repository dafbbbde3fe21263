// What a server's card and its hover say for each verdict, and the consensus
// over the run as the offset chart's band.

#include "compare_page/server_card.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compare_page/comparison_page.h"
#include "compare_page/consensus_display.h"
#include "support/time_zone.h"

namespace kestrave {
namespace {

std::vector<std::string> texts(const std::vector<CardLine>& lines) {
  std::vector<std::string> out;
  for (const CardLine& l : lines) out.push_back(l.text);
  return out;
}

ComparisonSample sample(double offset_s, std::uint8_t leap = 0) {
  ComparisonSample s;
  s.offset_s = offset_s;
  s.delay_s = 0.0251;
  s.stratum = 2;
  s.server.leap = leap;
  s.server.root_delay_s = 0.0005;
  s.server.root_dispersion_s = 3.0;
  s.server.reference_id = {192, 0, 2, 1};
  return s;
}

TEST(ServerCard, EachVerdictItsWordColourAndLines) {
  testing::ScopedTimeZone utc("UTC0");
  const auto now = LocalDateTime::from_unix_ns(1'797'411'903'042'000'000);  // 09:05:03.042
  ServerHistory answered;
  answered.last = sample(0.012346);
  ServerHistory behind;
  behind.last = sample(-0.3);
  ServerHistory lost;
  lost.failure = "time-out";
  lost.failure_short = "no reply";
  const ServerHistory never;

  struct Case {
    const char* what;
    const ServerHistory& history;
    ServerVerdict verdict;
    std::vector<std::string> lines;
    ImU32 colour;
  };
  const Case cases[] = {
      {"before the first result",
       never,
       {VerdictState::Waiting, "no reply yet in this run"},
       {"Waiting"},
       COMPARE_NO_DATA},
      {"failed", lost, {VerdictState::Lost, "time-out"}, {"LOST", "no reply"}, COMPARE_LOST},
      {"agreeing, server ahead",
       answered,
       {VerdictState::Trusted, "meets"},
       {"Trusted", "Server time 09:05:03.054", "Offset: +12.346 ms (computer behind)",
        "Delay: 25.100 ms", "Stratum: 2"},
       COMPARE_TRUSTED},
      {"off, server behind",
       behind,
       {VerdictState::Falseticker, "misses"},
       {"Falseticker", "Server time 09:05:02.742", "Offset: \u2212300.000 ms (computer ahead)",
        "Delay: 25.100 ms", "Stratum: 2"},
       COMPARE_FALSETICKER},
  };
  for (const Case& c : cases) {
    const std::vector<CardLine> lines = server_card_lines(c.history, c.verdict, now);
    EXPECT_EQ(texts(lines), c.lines) << c.what;
    EXPECT_EQ(lines[0].colour, c.colour) << c.what;
  }
  // An offset that rounds to zero keeps its sign and says nobody is ahead; an
  // authenticated sample says so last.
  answered.last->offset_s = -0.0000001;
  answered.last->authenticated = true;
  const std::vector<CardLine> authenticated =
      server_card_lines(answered, {VerdictState::Trusted, "meets"}, now);
  ASSERT_EQ(authenticated.size(), 6u);
  EXPECT_EQ(authenticated[2].text, "Offset: \u22120.000 ms");
  EXPECT_EQ(authenticated[5].text, "Authenticated (NTS)");
  EXPECT_EQ(authenticated[5].colour, COMPARE_ACCENT);
  // Every state has a colour of its own: the words differ, and so do the colours.
  const VerdictState all[] = {VerdictState::Trusted,        VerdictState::Undecided,
                              VerdictState::Falseticker,    VerdictState::TooFar,
                              VerdictState::Unsynchronised, VerdictState::Lost,
                              VerdictState::Waiting};
  for (const VerdictState a : all) {
    for (const VerdictState b : all) {
      if (a != b) {
        EXPECT_NE(verdict_colour(a), verdict_colour(b));
      }
    }
  }
}

TEST(ServerCard, HoverSaysWhyAndWhatTheReplySaid) {
  ServerHistory h;
  h.last = sample(0.0, 3);
  ServerVerdict v{VerdictState::Unsynchronised,
                  "leap indicator 3: the server says it is not synchronised"};
  v.picked = sample(0.0, 0);
  v.root_distance_s = 3.0126;
  EXPECT_EQ(verdict_hover_lines(h, v),
            (std::vector<std::string>{"leap indicator 3: the server says it is not synchronised",
                                      "Reference ID: 192.0.2.1", "Leap: not synchronised",
                                      "Root delay: 0.500 ms", "Root dispersion: 3000.000 ms",
                                      "Root distance \u03BB: 3012.600 ms"}));
  // A lost server: only why.
  EXPECT_EQ(verdict_hover_lines(h, {VerdictState::Lost, "time-out"}),
            std::vector<std::string>{"time-out"});
}

TEST(ConsensusBand, LiesOverTheRunsSamplesWithGapsWhereNoneAgreed) {
  HistoryMap histories;
  // Two samples from an earlier run, three of this one; another server has two.
  histories["A"].samples.resize(5);
  histories["A"].run_samples = 3;
  histories["B"].samples.resize(2);
  histories["B"].run_samples = 2;
  Consensus agreed;
  agreed.kind = Consensus::Kind::Agreed;
  agreed.offset_s = 0.001;
  agreed.agreed = {0.0005, 0.002};
  Consensus split;
  split.kind = Consensus::Kind::NoMajority;
  std::vector<ChartBandPoint> band;
  consensus_band({agreed, split, agreed}, histories, band);
  ASSERT_EQ(band.size(), 3u);
  EXPECT_EQ(band[0].x, 2);
  EXPECT_DOUBLE_EQ(band[0].low, 0.5);
  EXPECT_DOUBLE_EQ(band[0].mid, 1.0);
  EXPECT_DOUBLE_EQ(band[0].high, 2.0);
  EXPECT_EQ(band[1].x, 3);
  EXPECT_TRUE(std::isnan(band[1].mid));
  EXPECT_EQ(band[2].x, 4);
  consensus_band({}, histories, band);
  EXPECT_TRUE(band.empty());
}

// A LOST card's hover names the failure as the card does, then says more where
// the whole failure or a Kiss-o'-Death code does.
TEST(ServerCard, ALostCardsHoverNamesTheFailureInPlainWords) {
  ServerHistory silent;
  silent.failure = "time-out";
  silent.failure_short = "no reply";
  EXPECT_EQ(lost_hover_lines(silent, {VerdictState::Lost, "time-out"}),
            (std::vector<std::string>{"no reply", "time-out"}));
  ServerHistory rate;
  rate.failure = "Kiss-o'-Death RATE";
  rate.failure_short = "Kiss-o'-Death RATE";
  EXPECT_EQ(
      lost_hover_lines(rate, {VerdictState::Lost, "Kiss-o'-Death RATE"}),
      (std::vector<std::string>{"Kiss-o'-Death RATE", "The server asks to be queried less often"}));
  // Before the first run, a card says so rather than "Waiting".
  EXPECT_EQ(card_verdict_word(VerdictState::Waiting, false), "Not asked yet");
  EXPECT_EQ(card_verdict_word(VerdictState::Waiting, true), "Waiting");
}

// The hover's first line says the verdict in plain words, before the figures.
TEST(ServerCard, TheHoverSaysTheVerdictInPlainWordsFirst) {
  Consensus agreed;
  agreed.kind = Consensus::Kind::Agreed;
  agreed.offset_s = 0.0004;
  ServerVerdict off{VerdictState::Falseticker, "interval +299.063 \u2026 +300.741 ms misses"};
  off.picked = sample(0.3004);
  EXPECT_EQ(plain_verdict_text(off, agreed), "This server is 300 ms ahead of the others");
  off.picked = sample(-0.0021);
  EXPECT_EQ(plain_verdict_text(off, agreed), "This server is 2.5 ms behind the others");
  EXPECT_EQ(plain_verdict_text(off, Consensus{}), "This server disagrees with the others");
  EXPECT_EQ(plain_verdict_text({VerdictState::Trusted, "meets"}, agreed),
            "This server agrees with the others");
  EXPECT_EQ(plain_verdict_text({VerdictState::Unsynchronised, "leap 3"}, agreed),
            "This server says it is not synchronised");
  EXPECT_EQ(plain_verdict_text({VerdictState::Lost, "time-out"}, agreed), "");
  EXPECT_EQ(plain_verdict_text({VerdictState::Waiting, ""}, agreed), "");
}

}  // namespace
}  // namespace kestrave
