#include "compare/server_verdict.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

#include "compare/clock_filter.h"
#include "compare/verdict_texts.h"

namespace kestrave {
namespace {

// Weights 1/λ need λ above zero: a server claiming no distance at all counts as
// one a nanosecond away, no more trusted than that.
constexpr double MIN_WEIGHTED_DISTANCE_S = 1e-9;

struct VerdictWords {
  std::string_view word;   // as the cards write it
  std::string_view lower;  // for labels of metrics
};
// In the order of VerdictState.
constexpr VerdictWords VERDICT_WORDS[] = {
    {"Trusted", "trusted"}, {"Undecided", "undecided"},           {"Falseticker", "falseticker"},
    {"Too far", "too far"}, {"Unsynchronised", "unsynchronised"}, {"LOST", "lost"},
    {"Waiting", "waiting"},
};
static_assert(std::size(VERDICT_WORDS) == static_cast<std::size_t>(VerdictState::Waiting) + 1);

// Why the reply says the server is not to be used, if it does: RFC 5905 §7.3
// (leap indicator 3, stratum 16 "unsynchronized", a reference time of 0 for a
// clock never set) and a reference time after the reply was sent.
std::optional<std::string> unsynchronised_reason(const ComparisonSample& s) {
  if (s.server.leap == 3) return std::string(leap_unsynchronised_reason());
  if (s.stratum == 0 || s.stratum >= 16) return stratum_reason(s.stratum);
  if (!s.server.reference_time) return std::string(reference_time_zero_reason());
  if (*s.server.reference_time > s.server_transmit) {
    return reference_time_later_reason(
        std::chrono::duration<double>(*s.server.reference_time - s.server_transmit).count());
  }
  return std::nullopt;
}

}  // namespace

std::string_view verdict_word(VerdictState state) {
  return VERDICT_WORDS[static_cast<std::size_t>(state)].word;
}

std::string_view verdict_word_lower(VerdictState state) {
  return VERDICT_WORDS[static_cast<std::size_t>(state)].lower;
}

const ServerVerdict& ComparisonVerdict::of(std::string_view label) const {
  static const ServerVerdict waiting = [] {
    ServerVerdict v;
    v.reason = waiting_reason();
    return v;
  }();
  const auto it = servers.find(label);
  return it == servers.end() ? waiting : it->second;
}

ServerVerdict assess_server(const ServerHistory& history, std::uint64_t run) {
  ServerVerdict v;
  if (history.run != run || run == 0) {
    v.reason = waiting_reason();
    return v;
  }
  if (!history.last) {
    v.state = VerdictState::Lost;
    v.reason = history.failure;
    return v;
  }
  const std::optional<FilteredClock> filtered = clock_filter(history.samples, history.run_samples);
  if (!filtered) {
    // Its only replies of the run gave no finite offset or delay: nothing to judge.
    v.state = VerdictState::Lost;
    v.reason = no_finite_sample_reason();
    return v;
  }
  const ComparisonSample& p = filtered->picked;
  v.picked = p;
  v.jitter_s = filtered->jitter_s;
  // RFC 5905 §10 keeps the delay from going below zero (a clock step during the
  // exchange can make it so); a negative one would narrow the interval.
  const double lambda = std::max(p.delay_s, 0.0) / 2 + p.server.root_delay_s / 2 +
                        p.server.root_dispersion_s + filtered->jitter_s;
  v.root_distance_s = lambda;
  // The newest reply says whether the server is synchronised now.
  if (std::optional<std::string> why = unsynchronised_reason(*history.last)) {
    v.state = VerdictState::Unsynchronised;
    v.reason = std::move(*why);
    return v;
  }
  if (!(lambda <= MAX_ROOT_DISTANCE_S)) {
    v.state = VerdictState::TooFar;
    v.reason = too_far_reason(lambda);
    return v;
  }
  v.state = VerdictState::Undecided;
  v.interval = CorrectnessInterval{p.offset_s - lambda, p.offset_s + lambda};
  return v;
}

ComparisonVerdict decide_verdict(const HistoryMap& histories, std::uint64_t run) {
  ComparisonVerdict verdict;
  std::vector<ServerVerdict*> candidates;
  std::vector<CorrectnessInterval> intervals;
  for (const auto& [label, history] : histories) {
    // In label order, as the histories: each goes in at the end.
    ServerVerdict& v =
        verdict.servers.emplace_hint(verdict.servers.end(), label, assess_server(history, run))
            ->second;
    if (v.state != VerdictState::Waiting && v.state != VerdictState::Lost) {
      ++verdict.consensus.answering;
    }
    if (v.interval) {
      candidates.push_back(&v);
      intervals.push_back(*v.interval);
    }
  }
  Consensus& c = verdict.consensus;
  if (c.answering == 0) return verdict;  // NoResults
  if (candidates.empty()) {
    c.kind = Consensus::Kind::NoCandidates;
    return verdict;
  }
  const ClockSelection selection = select_clocks(intervals);
  if (!selection.majority) {
    c.kind = Consensus::Kind::NoMajority;
    const std::string why = no_majority_reason(selection.most_overlapping, candidates.size());
    for (ServerVerdict* v : candidates) v->reason = why;
    return verdict;
  }
  c.kind = Consensus::Kind::Agreed;
  c.agreed = selection.agreed;
  // RFC 5905 §11.2.3: the survivors' offsets weighted by the inverse of their
  // root distances.
  double weighted = 0;
  double weights = 0;
  for (ServerVerdict* v : candidates) {
    if (intervals_meet(*v->interval, c.agreed)) {
      v->state = VerdictState::Trusted;
      v->reason = trusted_reason(*v->interval, c.agreed);
      const double w = 1 / std::max(*v->root_distance_s, MIN_WEIGHTED_DISTANCE_S);
      weighted += w * v->picked->offset_s;
      weights += w;
      ++c.trusted;
    } else {
      v->state = VerdictState::Falseticker;
      v->reason = falseticker_reason(*v->interval, c.agreed);
    }
  }
  c.offset_s = weighted / weights;
  c.error_s =
      std::max(std::abs(c.offset_s - c.agreed.low_s), std::abs(c.agreed.high_s - c.offset_s));
  return verdict;
}

}  // namespace kestrave
