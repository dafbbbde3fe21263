#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "compare/clock_selection.h"
#include "compare/clock_tracking.h"
#include "compare/comparison_types.h"

namespace kestrave {

// Above this root distance a server is too far to be worth selecting: the
// threshold NTP daemons use by default ("tos maxdist"; RFC 5905's own MAXDIST is
// 1 s, which would drop servers a desktop user still wants compared). Exactly
// this much is still near enough.
inline constexpr double MAX_ROOT_DISTANCE_S = 1.5;

// Where a server stands in the current run. In this order the statistics table
// sorts: the servers to trust first, those never heard from last.
enum class VerdictState : std::uint8_t {
  Trusted,         // its interval meets the agreed one
  Undecided,       // usable, but the servers have no majority
  Falseticker,     // its interval misses the agreed one
  TooFar,          // root distance over MAX_ROOT_DISTANCE_S
  Unsynchronised,  // says itself, by its reply, that it is not to be used
  Lost,            // its last query of the run failed
  Waiting,         // no result yet in this run
};

// The state as the cards write it: "Trusted", "Undecided", "Falseticker",
// "Too far", "Unsynchronised", "LOST", "Waiting".
std::string_view verdict_word(VerdictState state);
// The word in lower case, for labels of metrics: "trusted", …, "too far", "lost".
std::string_view verdict_word_lower(VerdictState state);

// One server's verdict and what it rests on.
struct ServerVerdict {
  VerdictState state = VerdictState::Waiting;
  // Why, in one sentence for the card's hover: "root distance 2.1 s is over 1.5 s".
  std::string reason{};
  // Set when the server answered in this run (every state but Waiting and LOST):
  std::optional<ComparisonSample> picked{};  // the clock filter's sample (RFC 5905 §10)
  std::optional<double> jitter_s{};          // of the samples the filter looked at
  std::optional<double> root_distance_s{};   // λ of the picked sample
  // The picked offset ± λ: set for the servers the selection looked at
  // (Trusted, Falseticker, Undecided).
  std::optional<CorrectnessInterval> interval{};
};

// How far off this computer's clock is, by the servers that agree.
struct Consensus {
  enum class Kind : std::uint8_t {
    NoResults,     // no server has answered in this run
    NoCandidates,  // some answered, none is usable (unsynchronised or too far)
    NoMajority,    // the usable servers disagree: every one is Undecided
    Agreed,        // some servers are Trusted; the figures below are set
  };
  // The servers the selection did not weigh, by why.
  struct LeftOut {
    std::size_t unsynchronised = 0;
    std::size_t too_far = 0;
    std::size_t lost = 0;
    std::size_t waiting = 0;
  };
  Kind kind = Kind::NoResults;
  // RFC 5905 §11.2.3: the Trusted servers' offsets averaged with weights 1/λ;
  // positive when the servers are ahead, that is this computer is behind.
  double offset_s = 0;
  double error_s = 0;            // the farther end of the agreed interval from offset_s
  CorrectnessInterval agreed{};  // the interval the Trusted servers share
  std::size_t trusted = 0;       // servers that agree ("k of n servers agree": k)
  // Servers the selection weighed ("n"): Trusted, Falseticker and Undecided.
  std::size_t weighed = 0;
  // Servers that answered in this run and whose last query did not fail: every
  // state but Waiting and LOST.
  std::size_t answering = 0;
  LeftOut left_out{};
  // How fast the consensus offset changes over the run, that is this computer's
  // frequency error against the servers that agree; set by the comparison once
  // it has enough agreed samples to say.
  std::optional<DriftEstimate> drift{};
};

// Every server's verdict (by label, as the histories) and the consensus.
struct ComparisonVerdict {
  std::map<std::string, ServerVerdict, std::less<>> servers{};
  Consensus consensus{};

  // The verdict of `label`; Waiting for a label it does not know.
  const ServerVerdict& of(std::string_view label) const;
};

// The verdict of one server before the selection: Waiting, LOST, Unsynchronised
// or Too far with its reason, or Undecided with its picked sample, jitter, λ and
// interval as a candidate for the selection. `run` is the current run; the server
// counts as Waiting unless its history's last result is of that run.
ServerVerdict assess_server(const ServerHistory& history, std::uint64_t run);

// The verdict of every server of `histories` in `run`: each is assessed, then the
// candidates go through the selection (RFC 5905 §11.2.1) and the Trusted ones
// make the consensus (RFC 5905 §11.2.3). A pure function of the histories.
ComparisonVerdict decide_verdict(const HistoryMap& histories, std::uint64_t run);

}  // namespace kestrave
