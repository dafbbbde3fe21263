#include "compare/server_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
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
  std::int8_t precision = -100;  // 2^-100 s: too fine to move any figure here
  double local_precision = 0;
};

ComparisonSample sample_of(const Reply& r) {
  ComparisonSample s;
  s.offset_s = r.offset;
  s.delay_s = r.delay;
  s.stratum = r.stratum;
  s.server.leap = r.leap;
  s.server.root_delay_s = r.root_delay;
  s.server.root_dispersion_s = r.root_dispersion;
  s.server.precision = r.precision;
  s.local_precision_s = r.local_precision;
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
    // Where two intervals only touch, neither offset lies in the point they share.
    {"two that only touch",
     {{0, 0.25}, {0.5, 0.25}},
     "A:Undecided B:Undecided",
     Consensus::Kind::NoMajority},
    {"touching pair against a far one",
     {{0, 0.25}, {0.5, 0.25}, {8, 0.25}},
     "A:Undecided B:Undecided C:Undecided",
     Consensus::Kind::NoMajority},
    // A's and C's intervals do not meet; B alone bridges them.
    {"a chain 0, +2, +4 ms of 1.125 ms each",
     {{0, 0.001125}, {0.002, 0.001125}, {0.004, 0.001125}},
     "A:Undecided B:Undecided C:Undecided",
     Consensus::Kind::NoMajority},
    // All three meet at +90 … +100 ms, but two offsets lie outside it; with one
    // falseticker allowed, A and B share −90 … +110 ms and C's offset lies out.
    {"two wide intervals and a narrow one that only reaches them",
     {{0, 0.1}, {0.01, 0.1}, {0.15, 0.06}},
     "A:Trusted B:Trusted C:Falseticker",
     Consensus::Kind::Agreed,
     -0.09,
     0.11,
     0.005,
     0.105,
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
    // λ never falls below its floor of 1 ms.
    {"identical offsets with no distance at all",
     {{0.005, 0}, {0.005, 0}, {0.005, 0}},
     "A:Trusted B:Trusted C:Trusted",
     Consensus::Kind::Agreed,
     0.004,
     0.006,
     0.005,
     0.001,
     3},
};

TEST(ClockSelection, Table) {
  for (const SelectionCase& c : SELECTION_CASES) {
    SCOPED_TRACE(c.name);
    const ComparisonVerdict v = decide_verdict(servers_at(c.servers), 1);
    EXPECT_EQ(states_of(v), c.states);
    EXPECT_EQ(v.consensus.kind, c.kind);
    EXPECT_EQ(v.consensus.answering, c.servers.size());
    EXPECT_EQ(v.consensus.weighed, c.servers.size());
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
  // Three of five share [2, 3] and their midpoints lie in it; the smallest f is 2.
  const CorrectnessInterval five[] = {{0, 4}, {1, 5}, {2, 3}, {10, 11}, {-9, -8}};
  const ClockSelection three = select_clocks(five);
  ASSERT_TRUE(three.majority);
  EXPECT_EQ(three.falsetickers, 2u);
  EXPECT_EQ(three.agreed.low_s, 2);
  EXPECT_EQ(three.agreed.high_s, 3);
  // The same three intervals share [2, 3] with midpoints 1.5, 3.5 and 2.5: four of
  // five midpoints lie outside, more than the two falsetickers allowed.
  const CorrectnessInterval shifted[] = {{0, 3}, {2, 5}, {1, 4}, {10, 11}, {-9, -8}};
  const ClockSelection outside = select_clocks(shifted);
  EXPECT_FALSE(outside.majority);
  EXPECT_EQ(outside.most_overlapping, 3u);
  EXPECT_TRUE(intervals_meet({0, 1}, {1, 2}));
  EXPECT_FALSE(intervals_meet({0, 1}, {1.5, 2}));
}

// Whatever the intervals, a Trusted server's offset lies in the agreed interval,
// and so does the consensus: its band on the chart holds its line.
TEST(ClockSelection, TrustedOffsetsLieInTheAgreedInterval) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> count(1, 9);
  std::uniform_real_distribution<double> offset(-0.2, 0.2);
  std::uniform_real_distribution<double> lambda(0.001, 0.15);
  std::size_t agreed = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::pair<double, double>> servers(static_cast<std::size_t>(count(random)));
    for (auto& [o, l] : servers) o = offset(random), l = lambda(random);
    const ComparisonVerdict v = decide_verdict(servers_at(servers), 1);
    if (v.consensus.kind != Consensus::Kind::Agreed) continue;
    ++agreed;
    const CorrectnessInterval& band = v.consensus.agreed;
    ASSERT_LE(band.low_s, band.high_s);
    EXPECT_GE(v.consensus.offset_s, band.low_s);
    EXPECT_LE(v.consensus.offset_s, band.high_s);
    std::size_t outside = 0;
    for (const auto& [label, server] : v.servers) {
      const double o = server.picked->offset_s;
      if (server.state == VerdictState::Trusted) {
        EXPECT_TRUE(band.low_s <= o && o <= band.high_s) << label << " at " << o;
      } else {
        ASSERT_EQ(server.state, VerdictState::Falseticker);
        ++outside;
      }
    }
    // Fewer than half may be left out.
    EXPECT_LT(2 * outside, servers.size());
  }
  EXPECT_GT(agreed, 0u) << "the draw must give some agreements to check";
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
  // Printed as the other figures: the verdict compares the exact value.
  EXPECT_EQ(v.of("over 1.5 s").reason, "root distance 1500.000 ms is over 1500.000 ms");
  EXPECT_EQ(v.of("unknown label").state, VerdictState::Waiting);
  // Trusted and falsetickers count among those answering; LOST and Waiting do not.
  EXPECT_EQ(v.consensus.trusted, 5u);
  EXPECT_EQ(v.consensus.answering, 7u);
  EXPECT_EQ(v.consensus.weighed, 5u);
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
  EXPECT_EQ(
      consensus_text(v.consensus),
      "This computer is 1.000 ms behind \u00B1 0.800 ms \u2014 3 of 3 servers agree (1 lost)");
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
      EXPECT_FALSE(v.root_distance_s) << "an unsane reply gives no λ";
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

// An unsynchronised reply never enters the filter, however short its delay: the
// server is judged by its good replies as soon as its newest one is good.
TEST(ClockFilter, UnsynchronisedRepliesTakeNoPlaceInIt) {
  const HistoryMap h = histories_of({
      reply("A", {.offset = 0.3, .delay = 0.0001, .leap = 3}),
      reply("A", {.offset = 85, .delay = 0.0002, .root_dispersion = 85, .stratum = 16}),
      reply("A", {.offset = 0.0002, .delay = 0.004}),
      reply("A", {.offset = 0.0001, .delay = 0.002}),
      reply("B", {.offset = 0, .delay = 0.002}),
      reply("C", {.offset = 0.0001, .delay = 0.002}),
  });
  const ComparisonVerdict v = decide_verdict(h, 1);
  EXPECT_EQ(states_of(v), "A:Trusted B:Trusted C:Trusted");
  EXPECT_EQ(v.of("A").picked->offset_s, 0.0001);
  // The jitter of the two good offsets, 0.1 and 0.2 ms, alone.
  EXPECT_NEAR(*v.of("A").jitter_s, 0.0001 / std::sqrt(2.0), 8 * EPS * 0.0002);
  // Eight good replies after them still leave the two out of the window of eight.
  HistoryMap later = h;
  for (int i = 0; i < 8; ++i) apply_server_result(later, reply("A", {.offset = 0, .delay = 0.003}));
  EXPECT_EQ(clock_filter(later.at("A").samples, later.at("A").run_samples)->picked.delay_s, 0.003);
  // Only unsynchronised replies: no pick, no λ, while the card says why.
  const HistoryMap bad = histories_of({reply("A", {.leap = 3}), reply("A", {.stratum = 0})});
  EXPECT_FALSE(clock_filter(bad.at("A").samples, bad.at("A").run_samples));
}

// Samples minutes apart: an older one gives way as its age adds to its distance,
// and a drift that is known leaves the spread of the offsets.
TEST(ClockFilter, AgesSamplesAndTakesAKnownDriftOutOfTheJitter) {
  std::deque<ComparisonSample> samples;
  for (const auto& [at, offset, delay] :
       {std::tuple{0, 0.000, 0.0020}, std::tuple{2, 0.00004, 0.0040},
        std::tuple{600, 0.012, 0.0030}}) {
    ComparisonSample s = sample_of({.offset = offset, .delay = delay});
    s.received = T0 + std::chrono::seconds(at);
    samples.push_back(s);
  }
  // 600 s have added 9 ms of distance to the first: the newest, of 3 ms, is nearer.
  const FilteredClock f = *clock_filter(samples, 3);
  EXPECT_EQ(f.picked.offset_s, 0.012);
  EXPECT_GT(f.jitter_s, 0.006) << "20 ppm over 600 s counted as jitter";
  const FilteredClock g = *clock_filter(samples, 3, 20e-6);
  EXPECT_EQ(g.picked.offset_s, 0.012);
  EXPECT_NEAR(g.jitter_s, 0, 1e-12);
  EXPECT_LT(g.root_distance_s, f.root_distance_s);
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

// Both clocks' precision counts in λ, and λ is never under its floor of 1 ms:
// noiseless replies of a server at no distance never give "± 0.000 ms".
TEST(ServerVerdict, RootDistanceCountsBothPrecisionsAboveItsFloor) {
  // 2^-10 s from the reply's field and half a millisecond from this computer.
  const HistoryMap h = histories_of({
      reply("A", {.offset = 0.002, .precision = -10, .local_precision = 0.0005}),
      reply("A", {.offset = 0.002, .precision = -10, .local_precision = 0.0005}),
      reply("B", {.offset = 0.002}),
  });
  const double precision = 0x1p-10 + 0.0005;
  EXPECT_EQ(*assess_server(h.at("A"), 1).root_distance_s, precision);
  EXPECT_EQ(*assess_server(h.at("B"), 1).root_distance_s, MIN_ROOT_DISTANCE_S);
  const ComparisonVerdict v = decide_verdict(h, 1);
  EXPECT_NEAR(v.consensus.error_s, MIN_ROOT_DISTANCE_S, 4 * EPS * precision);
}

// The count weighs the servers the selection weighed and names those it left out.
TEST(ServerVerdict, TheConsensusCountsWhatTheSelectionWeighed) {
  const std::vector<ServerResult> agreeing = {
      reply("A", {.offset = 0.001, .root_dispersion = 0.001}),
      reply("B", {.offset = 0.0012, .root_dispersion = 0.001}),
      reply("C", {.offset = 0.0008, .root_dispersion = 0.001}),
  };
  std::vector<ServerResult> all = agreeing;
  all.push_back(failure("D lost"));
  all.push_back(reply("E unsynchronised", {.leap = 3}));
  all.push_back(reply("F too far", {.root_dispersion = 2}));
  all.push_back(reply("G waiting", {}, 0));
  const ComparisonVerdict v = decide_verdict(histories_of(all), 1);
  EXPECT_EQ(v.consensus.trusted, 3u);
  EXPECT_EQ(v.consensus.weighed, 3u);
  EXPECT_EQ(v.consensus.answering, 5u);
  EXPECT_EQ(consensus_text(v.consensus),
            "This computer is 1.000 ms behind \u00B1 0.800 ms \u2014 3 of 3 servers agree "
            "(1 unsynchronised, 1 too far, 1 lost, 1 waiting)");

  // One Trusted server beside unusable ones has nothing to agree with.
  const ComparisonVerdict one =
      decide_verdict(histories_of({reply("A", {.offset = 0.005, .root_dispersion = 0.002}),
                                   reply("E", {.leap = 3}), failure("D")}),
                     1);
  EXPECT_EQ(states_of(one), "A:Trusted D:LOST E:Unsynchronised");
  EXPECT_EQ(consensus_text(one.consensus),
            "This computer is 5.000 ms behind \u00B1 2.000 ms \u2014 one server only, nothing to "
            "compare it with (1 unsynchronised, 1 lost)");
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
