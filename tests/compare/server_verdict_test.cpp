#include "compare/server_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compare/clock_filter.h"
#include "compare/clock_selection.h"
#include "compare/verdict_texts.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

constexpr double EPS = std::numeric_limits<double>::epsilon();
const WallClock::time_point T0 = WallClock::time_point(1'800'000'000s);

// A reply of a healthy stratum 2 server, in seconds.
struct Reply {
  double offset = 0;
  double delay = 0;
  double root_delay = 0;
  double root_dispersion = 0;
  std::uint8_t leap = 0;
  std::uint8_t stratum = 2;
};

ComparisonSample sample_of(const Reply& r) {
  ComparisonSample s;
  s.offset_s = r.offset;
  s.delay_s = r.delay;
  s.stratum = r.stratum;
  s.server.leap = r.leap;
  s.server.root_delay_s = r.root_delay;
  s.server.root_dispersion_s = r.root_dispersion;
  s.server.reference_time = T0 - 10s;
  s.server_transmit = T0;
  return s;
}

ServerResult reply(const std::string& label, const Reply& r, std::uint64_t run = 1) {
  return {label, "host", sample_of(r), run};
}

ServerResult failure(const std::string& label, std::uint64_t run = 1) {
  return {label, "host", Error("no reply"), run};
}

HistoryMap histories_of(const std::vector<ServerResult>& results) {
  HistoryMap h;
  for (const ServerResult& r : results) h.try_emplace(r.label);
  for (const ServerResult& r : results) apply_server_result(h, r);
  return h;
}

// One reply each, λ = root dispersion (no delay, no jitter), offsets and λ in seconds.
HistoryMap servers_at(const std::vector<std::pair<double, double>>& offset_and_lambda) {
  std::vector<ServerResult> results;
  char label = 'A';
  for (const auto& [offset, lambda] : offset_and_lambda) {
    results.push_back(
        reply(std::string(1, label++), {.offset = offset, .root_dispersion = lambda}));
  }
  return histories_of(results);
}

std::string states_of(const ComparisonVerdict& v) {
  std::string s;
  for (const auto& [label, server] : v.servers) {
    if (!s.empty()) s += " ";
    s += label + ":" + std::string(verdict_word(server.state));
  }
  return s;
}

struct SelectionCase {
  const char* name;
  std::vector<std::pair<double, double>> servers;  // offset, λ (seconds)
  const char* states;
  Consensus::Kind kind;
  double low = 0, high = 0, offset = 0, error = 0;  // when agreed
  std::size_t trusted = 0;
};

// Binary fractions keep every interval end exact, so touching ends touch.
const SelectionCase SELECTION_CASES[] = {
    {"three agree, one is 300 ms off",
     {{0, 0.001}, {0.0001, 0.001}, {-0.0001, 0.001}, {0.3, 0.001}},
     "A:Trusted B:Trusted C:Trusted D:Falseticker",
     Consensus::Kind::Agreed,
     -0.0009,
     0.0009,
     0,
     0.0009,
     3},
    {"a 2-2 split has no majority",
     {{0, 0.001}, {0.0001, 0.001}, {0.3, 0.001}, {0.3001, 0.001}},
     "A:Undecided B:Undecided C:Undecided D:Undecided",
     Consensus::Kind::NoMajority},
    {"two that disagree have no majority",
     {{0, 0.001}, {0.3, 0.001}},
     "A:Undecided B:Undecided",
     Consensus::Kind::NoMajority},
    {"a narrow interval nested in a wide one, a third far off",
     {{0, 0.5}, {0.125, 0.125}, {4, 0.5}},
     "A:Trusted B:Trusted C:Falseticker",
     Consensus::Kind::Agreed,
     0,
     0.25,
     0.1,
     0.15,
     2},
    {"two that only touch agree on one point",
     {{0, 0.25}, {0.5, 0.25}},
     "A:Trusted B:Trusted",
     Consensus::Kind::Agreed,
     0.25,
     0.25,
     0.25,
     0,
     2},
    {"touching pair against a far one",
     {{0, 0.25}, {0.5, 0.25}, {8, 0.25}},
     "A:Trusted B:Trusted C:Falseticker",
     Consensus::Kind::Agreed,
     0.25,
     0.25,
     0.25,
     0,
     2},
    {"a single server agrees with itself",
     {{0.0125, 0.002}},
     "A:Trusted",
     Consensus::Kind::Agreed,
     0.0105,
     0.0145,
     0.0125,
     0.002,
     1},
    {"identical offsets with no distance at all",
     {{0.005, 0}, {0.005, 0}, {0.005, 0}},
     "A:Trusted B:Trusted C:Trusted",
     Consensus::Kind::Agreed,
     0.005,
     0.005,
     0.005,
     0,
     3},
};

TEST(ClockSelection, Table) {
  for (const SelectionCase& c : SELECTION_CASES) {
    SCOPED_TRACE(c.name);
    const ComparisonVerdict v = decide_verdict(servers_at(c.servers), 1);
    EXPECT_EQ(states_of(v), c.states);
    EXPECT_EQ(v.consensus.kind, c.kind);
    EXPECT_EQ(v.consensus.answering, c.servers.size());
    if (c.kind != Consensus::Kind::Agreed) continue;
    // Each figure comes of a few additions and divisions of the inputs.
    const double tolerance = 8 * EPS * 4;
    EXPECT_NEAR(v.consensus.agreed.low_s, c.low, tolerance);
    EXPECT_NEAR(v.consensus.agreed.high_s, c.high, tolerance);
    EXPECT_NEAR(v.consensus.offset_s, c.offset, tolerance);
    EXPECT_NEAR(v.consensus.error_s, c.error, tolerance);
    EXPECT_EQ(v.consensus.trusted, c.trusted);
  }
}

TEST(ClockSelection, TheOffsetIsWeightedByTheInverseRootDistance) {
  // 1/λ weights 4 and 1: (4·0 + 1·0.01) / 5.
  const ComparisonVerdict v = decide_verdict(servers_at({{0, 0.25}, {0.01, 1}}), 1);
  ASSERT_EQ(v.consensus.kind, Consensus::Kind::Agreed);
  EXPECT_NEAR(v.consensus.offset_s, 0.002, 8 * EPS * 0.01);
  // Agreed −0.25 … +0.25 (where both lie): the lower end is the farther one.
  EXPECT_NEAR(v.consensus.error_s, 0.252, 8 * EPS);
}

TEST(ClockSelection, EdgeCasesOfTheIntervalsAlone) {
  EXPECT_FALSE(select_clocks({}).majority);
  // Three pairwise disjoint: at most one shares a point, f = 2 is not under 3/2.
  const CorrectnessInterval apart[] = {{0, 1}, {2, 3}, {4, 5}};
  const ClockSelection none = select_clocks(apart);
  EXPECT_FALSE(none.majority);
  EXPECT_EQ(none.most_overlapping, 1u);
  // Three of five share [2, 3]; the smallest f is 2.
  const CorrectnessInterval five[] = {{0, 3}, {2, 5}, {1, 4}, {10, 11}, {-9, -8}};
  const ClockSelection three = select_clocks(five);
  ASSERT_TRUE(three.majority);
  EXPECT_EQ(three.falsetickers, 2u);
  EXPECT_EQ(three.agreed.low_s, 2);
  EXPECT_EQ(three.agreed.high_s, 3);
  EXPECT_TRUE(intervals_meet({0, 1}, {1, 2}));
  EXPECT_FALSE(intervals_meet({0, 1}, {1.5, 2}));
}

TEST(ServerVerdict, StatesBesideTheSelection) {
  const HistoryMap h = histories_of({
      reply("agree 1", {.offset = 0, .root_dispersion = 0.001}),
      reply("agree 2", {.offset = 0.0002, .root_dispersion = 0.001}),
      reply("agree 3", {.offset = -0.0002, .root_dispersion = 0.001}),
      reply("lost", {.offset = 0, .root_dispersion = 0.001}),
      failure("lost"),
      reply("leap 3", {.offset = 0.3, .leap = 3}),
      reply("waiting", {.offset = 0}, 0),  // an earlier run's reply only
      // λ exactly 1.5 s is near enough; a hair more is too far.
      reply("at 1.5 s", {.offset = 0, .root_delay = 1, .root_dispersion = 1}),
      reply("over 1.5 s", {.offset = 0, .delay = 0x1p-20, .root_delay = 1, .root_dispersion = 1}),
      reply("leap 1", {.offset = 0.0001, .root_dispersion = 0.001, .leap = 1}),
  });
  const ComparisonVerdict v = decide_verdict(h, 1);
  EXPECT_EQ(states_of(v),
            "agree 1:Trusted agree 2:Trusted agree 3:Trusted at 1.5 s:Trusted leap 1:Trusted "
            "leap 3:Unsynchronised lost:LOST over 1.5 s:Too far waiting:Waiting");
  EXPECT_EQ(v.of("lost").reason, "no reply");
  EXPECT_FALSE(v.of("lost").picked);
  EXPECT_EQ(v.of("leap 3").reason, "leap indicator 3: the server says it is not synchronised");
  EXPECT_EQ(v.of("waiting").reason, "no reply yet in this run");
  EXPECT_EQ(*v.of("at 1.5 s").root_distance_s, 1.5);
  EXPECT_EQ(v.of("over 1.5 s").reason, "root distance 1.5000005 s is over 1.5 s");
  EXPECT_EQ(v.of("unknown label").state, VerdictState::Waiting);
  // Trusted and falsetickers count among those answering; LOST and Waiting do not.
  EXPECT_EQ(v.consensus.trusted, 5u);
  EXPECT_EQ(v.consensus.answering, 7u);
}

TEST(ServerVerdict, OneLostAmongAgreeingServers) {
  const HistoryMap h = histories_of({
      reply("A", {.offset = 0.001, .root_dispersion = 0.001}),
      reply("B", {.offset = 0.0012, .root_dispersion = 0.001}),
      reply("C", {.offset = 0.0008, .root_dispersion = 0.001}),
      failure("D"),
  });
  const ComparisonVerdict v = decide_verdict(h, 1);
  EXPECT_EQ(states_of(v), "A:Trusted B:Trusted C:Trusted D:LOST");
  EXPECT_EQ(consensus_text(v.consensus),
            "This computer is 1.000 ms behind \u00B1 0.800 ms \u2014 3 of 3 servers agree");
}

TEST(ServerVerdict, UnsynchronisedReplies) {
  struct Case {
    const char* name;
    std::uint8_t leap, stratum;
    std::optional<WallClock::duration> reference_after_transmit;  // empty: field 0
    const char* reason;                                           // empty: synchronised
  };
  const Case cases[] = {
      {"leap 3", 3, 2, -10s, "leap indicator 3: the server says it is not synchronised"},
      {"stratum 0", 0, 0, -10s,
       "stratum 0 without a Kiss-o'-Death code: the server is not synchronised"},
      {"stratum 16", 0, 16, -10s, "stratum 16: the server says it is not synchronised"},
      {"stratum 200", 0, 200, -10s,
       "stratum 200 is not a valid stratum: a synchronised server has 1 to 15"},
      {"reference 0", 0, 2, std::nullopt,
       "reference timestamp 0: the server's clock has never been set"},
      {"reference after transmit", 0, 2, 2500ms,
       "reference timestamp 2.500 s later than its transmit timestamp: the server's clock is "
       "not to be believed"},
      {"reference at transmit", 0, 2, 0s, ""},
      {"stratum 15, leap 2", 2, 15, -10s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComparisonSample s = sample_of({.leap = c.leap, .stratum = c.stratum});
    s.server.reference_time.reset();
    if (c.reference_after_transmit) s.server.reference_time = T0 + *c.reference_after_transmit;
    HistoryMap h{{"A", {}}};
    apply_server_result(h, {"A", "host", s, 1});
    const ServerVerdict v = assess_server(h.at("A"), 1);
    if (*c.reason) {
      EXPECT_EQ(v.state, VerdictState::Unsynchronised);
      EXPECT_EQ(v.reason, c.reason);
      EXPECT_TRUE(v.root_distance_s) << "the hover still shows λ";
      EXPECT_FALSE(v.interval);
    } else {
      EXPECT_EQ(v.state, VerdictState::Undecided) << "a candidate for the selection";
      EXPECT_TRUE(v.interval);
    }
  }
}

TEST(ServerVerdict, EveryServerUnsynchronisedLeavesNoCandidate) {
  const HistoryMap h = histories_of({reply("A", {.leap = 3}), reply("B", {.stratum = 16})});
  const ComparisonVerdict v = decide_verdict(h, 1);
  EXPECT_EQ(states_of(v), "A:Unsynchronised B:Unsynchronised");
  EXPECT_EQ(v.consensus.kind, Consensus::Kind::NoCandidates);
  EXPECT_EQ(consensus_text(v.consensus), "No consensus: no server is usable");
  // Before any result of the run: nothing to say.
  const ComparisonVerdict before = decide_verdict(h, 2);
  EXPECT_EQ(states_of(before), "A:Waiting B:Waiting");
  EXPECT_EQ(before.consensus.kind, Consensus::Kind::NoResults);
  EXPECT_EQ(consensus_text(before.consensus), "");
}

TEST(ServerVerdict, TheNewestReplyDecidesSynchronisation) {
  // Unsynchronised once, synchronised since: the server counts again.
  const HistoryMap h = histories_of({reply("A", {.leap = 3}), reply("A", {.offset = 0.001})});
  EXPECT_EQ(assess_server(h.at("A"), 1).state, VerdictState::Undecided);
  const HistoryMap back = histories_of({reply("A", {.offset = 0.001}), reply("A", {.leap = 3})});
  EXPECT_EQ(assess_server(back.at("A"), 1).state, VerdictState::Unsynchronised);
}

TEST(ClockFilter, PicksTheSmallestDelayOfTheRunsNewestEight) {
  HistoryMap h{{"A", {}}};
  // Run 1: the smallest delay of all, but of an earlier run.
  apply_server_result(h, reply("A", {.offset = 0.5, .delay = 0.0001}, 1));
  // Run 2: nine replies; the oldest has the smallest delay but is ninth newest.
  apply_server_result(h, reply("A", {.offset = 0.4, .delay = 0.001}, 2));
  const double delays[] = {0.009, 0.004, 0.006, 0.002, 0.008, 0.002, 0.005, 0.007};
  for (int i = 0; i < 8; ++i) {
    apply_server_result(h, reply("A", {.offset = 0.01 * i, .delay = delays[i]}, 2));
  }
  const ServerHistory& a = h.at("A");
  EXPECT_EQ(a.run, 2u);
  EXPECT_EQ(a.run_samples, 9u);
  const std::optional<FilteredClock> f = clock_filter(a.samples, a.run_samples);
  ASSERT_TRUE(f);
  // Of the two with 2 ms, the newer.
  EXPECT_EQ(f->picked.offset_s, 0.05);
  // Sample standard deviation of 0, 10, …, 70 ms: 10 ms × sqrt(6).
  EXPECT_NEAR(f->jitter_s, 0.01 * std::sqrt(6.0), 16 * EPS * 0.07);

  // The run's only sample: no spread; the earlier run's samples are not looked at.
  HistoryMap one{{"A", {}}};
  apply_server_result(one, reply("A", {.offset = 0.5, .delay = 0.0001}, 1));
  apply_server_result(one, reply("A", {.offset = 0.25, .delay = 0.01}, 2));
  const std::optional<FilteredClock> g = clock_filter(one.at("A").samples, one.at("A").run_samples);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->picked.offset_s, 0.25);
  EXPECT_EQ(g->jitter_s, 0);
  EXPECT_FALSE(clock_filter(one.at("A").samples, 0));
}

TEST(ServerVerdict, RootDistanceOfThePickedSample) {
  HistoryMap h{{"A", {}}};
  apply_server_result(
      h,
      reply("A", {.offset = 0.001, .delay = 0.010, .root_delay = 0.020, .root_dispersion = 0.005}));
  apply_server_result(
      h, reply("A", {.offset = 0.003, .delay = 0.030, .root_delay = 0.5, .root_dispersion = 0.5}));
  const ServerVerdict v = assess_server(h.at("A"), 1);
  ASSERT_TRUE(v.picked);
  EXPECT_EQ(v.picked->offset_s, 0.001);
  // (10 + 20)/2 + 5 ms, plus the jitter of 1 and 3 ms: sqrt(2) ms.
  const double jitter = 0.001 * std::sqrt(2.0);
  EXPECT_NEAR(*v.jitter_s, jitter, 8 * EPS * 0.003);
  EXPECT_NEAR(*v.root_distance_s, 0.020 + jitter, 8 * EPS * 0.03);
  EXPECT_NEAR(v.interval->low_s, 0.001 - *v.root_distance_s, 4 * EPS * 0.03);

  // A negative delay (a clock step during the exchange) does not narrow it.
  HistoryMap n{{"A", {}}};
  apply_server_result(n, reply("A", {.offset = 0, .delay = -0.004, .root_dispersion = 0.001}));
  EXPECT_EQ(*assess_server(n.at("A"), 1).root_distance_s, 0.001);
}

TEST(ServerVerdict, OnlyNonFiniteRepliesInTheRunAreLost) {
  HistoryMap h{{"A", {}}};
  apply_server_result(h, reply("A", {.offset = std::nan("")}));
  const ServerVerdict v = assess_server(h.at("A"), 1);
  EXPECT_EQ(v.state, VerdictState::Lost);
  EXPECT_EQ(v.reason, no_finite_sample_reason());
}

TEST(ServerVerdict, Words) {
  const std::pair<VerdictState, std::pair<const char*, const char*>> words[] = {
      {VerdictState::Trusted, {"Trusted", "trusted"}},
      {VerdictState::Undecided, {"Undecided", "undecided"}},
      {VerdictState::Falseticker, {"Falseticker", "falseticker"}},
      {VerdictState::TooFar, {"Too far", "too far"}},
      {VerdictState::Unsynchronised, {"Unsynchronised", "unsynchronised"}},
      {VerdictState::Lost, {"LOST", "lost"}},
      {VerdictState::Waiting, {"Waiting", "waiting"}},
  };
  for (const auto& [state, word] : words) {
    EXPECT_EQ(verdict_word(state), word.first);
    EXPECT_EQ(verdict_word_lower(state), word.second);
  }
}

}  // namespace
}  // namespace kestrave
