#include "compare/server_verdict.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

#include "compare/clock_filter.h"
#include "compare/reply_sanity.h"
#include "compare/verdict_texts.h"

namespace kestrave {
namespace {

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
  // Unsane replies never reach the filter, so the pick and λ rest on the run's
  // good replies alone, even while the newest says the server is unsynchronised.
  const std::optional<FilteredClock> filtered = clock_filter(history.samples, history.run_samples);
  if (filtered) {
    v.picked = filtered->picked;
    v.jitter_s = filtered->jitter_s;
    v.root_distance_s = filtered->root_distance_s;
  }
  // The newest reply says whether the server is synchronised now.
  if (std::optional<std::string> why = unsynchronised_reason(*history.last)) {
    v.state = VerdictState::Unsynchronised;
    v.reason = std::move(*why);
    return v;
  }
  if (!filtered) {
    // Its only good replies of the run gave no finite offset or delay.
    v.state = VerdictState::Lost;
    v.reason = no_finite_sample_reason();
    return v;
  }
  const double lambda = filtered->root_distance_s;
  if (!(lambda <= MAX_ROOT_DISTANCE_S)) {
    v.state = VerdictState::TooFar;
    v.reason = too_far_reason(lambda);
    return v;
  }
  v.state = VerdictState::Undecided;
  const double offset = filtered->picked.offset_s;
  v.interval = CorrectnessInterval{offset - lambda, offset + lambda};
  return v;
}

ComparisonVerdict decide_verdict(const HistoryMap& histories, std::uint64_t run) {
  ComparisonVerdict verdict;
  Consensus& c = verdict.consensus;
  std::vector<ServerVerdict*> candidates;
  std::vector<CorrectnessInterval> intervals;
  for (const auto& [label, history] : histories) {
    // In label order, as the histories: each goes in at the end.
    ServerVerdict& v =
        verdict.servers.emplace_hint(verdict.servers.end(), label, assess_server(history, run))
            ->second;
    switch (v.state) {
      case VerdictState::Waiting:
        ++c.left_out.waiting;
        continue;
      case VerdictState::Lost:
        ++c.left_out.lost;
        continue;
      case VerdictState::Unsynchronised:
        ++c.left_out.unsynchronised;
        break;
      case VerdictState::TooFar:
        ++c.left_out.too_far;
        break;
      default:
        candidates.push_back(&v);
        intervals.push_back(*v.interval);
        break;
    }
    ++c.answering;
  }
  c.weighed = candidates.size();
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
  // RFC 5905 §11.2.1: the survivors are the candidates whose offsets (their
  // intervals' midpoints) lie in the agreed interval; §11.2.3 combines their
  // offsets weighted by the inverse of their root distances.
  double weighted = 0;
  double weights = 0;
  for (ServerVerdict* v : candidates) {
    if (offset_survives(*v->interval, c.agreed)) {
      v->state = VerdictState::Trusted;
      v->reason = trusted_reason(v->picked->offset_s, c.agreed);
      const double w = 1 / *v->root_distance_s;  // λ is never below its floor
      weighted += w * v->picked->offset_s;
      weights += w;
      ++c.trusted;
    } else {
      v->state = VerdictState::Falseticker;
      v->reason = falseticker_reason(v->picked->offset_s, c.agreed);
    }
  }
  // Every offset weighed lies in [l, u], so their mean does too; the clamp keeps
  // a last bit of rounding from putting it outside its own band.
  c.offset_s = std::clamp(weighted / weights, c.agreed.low_s, c.agreed.high_s);
  c.error_s =
      std::max(std::abs(c.offset_s - c.agreed.low_s), std::abs(c.agreed.high_s - c.offset_s));
  return verdict;
}

}  // namespace kestrave
