#include "compare/verdict_texts.h"

#include <cmath>

#include "compare/time_of_day.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

constexpr std::string_view NOT_SYNCHRONISED = ": the server says it is not synchronised";

void append_interval(std::string& text, const CorrectnessInterval& interval) {
  text += format_signed_ms(interval.low_s);
  text += ' ';
  text += texts::ELLIPSIS;
  text += ' ';
  text += format_signed_ms(interval.high_s);
  text += " ms";
}

// Built in one string: a verdict writes one such sentence for every server.
std::string offset_and_agreed(double offset_s, std::string_view verb,
                              const CorrectnessInterval& agreed) {
  std::string text;
  text.reserve(80);
  text += "offset ";
  text += format_signed_ms(offset_s);
  text += " ms ";
  text += verb;
  text += " the agreed ";
  append_interval(text, agreed);
  return text;
}

// What the selection left out, after the count: " (1 unsynchronised, 2 lost)".
std::string left_out_text(const Consensus::LeftOut& out) {
  std::string text;
  const std::pair<std::size_t, VerdictState> parts[] = {
      {out.unsynchronised, VerdictState::Unsynchronised},
      {out.too_far, VerdictState::TooFar},
      {out.lost, VerdictState::Lost},
      {out.waiting, VerdictState::Waiting},
  };
  for (const auto& [count, state] : parts) {
    if (count == 0) continue;
    text += text.empty() ? " (" : ", ";
    text += std::to_string(count);
    text += ' ';
    text += verdict_word_lower(state);
  }
  if (!text.empty()) text += ')';
  return text;
}

}  // namespace

std::string_view waiting_reason() {
  return "no reply yet in this run";
}

std::string_view no_finite_sample_reason() {
  return "its replies in this run gave no usable offset";
}

std::string_view leap_unsynchronised_reason() {
  return "leap indicator 3: the server says it is not synchronised";
}

std::string stratum_reason(std::uint8_t stratum) {
  const std::string head = "stratum " + std::to_string(stratum);
  if (stratum == 0) return head + " without a Kiss-o'-Death code: the server is not synchronised";
  if (stratum == 16) return head + std::string(NOT_SYNCHRONISED);
  return head + " is not a valid stratum: a synchronised server has 1 to 15";
}

std::string_view reference_time_zero_reason() {
  return "reference timestamp 0: the server's clock has never been set";
}

std::string reference_time_later_reason(double later_s) {
  return "reference timestamp " + format_fixed3(later_s) +
         " s later than its transmit timestamp: the server's clock is not to be believed";
}

std::string too_far_reason(double root_distance_s) {
  // Printed as the hover prints λ; the verdict compared the exact value.
  return "root distance " + format_fixed3(root_distance_s * 1000) + " ms is over " +
         format_fixed3(MAX_ROOT_DISTANCE_S * 1000) + " ms";
}

std::string falseticker_reason(double offset_s, const CorrectnessInterval& agreed) {
  return offset_and_agreed(offset_s, "lies outside", agreed);
}

std::string trusted_reason(double offset_s, const CorrectnessInterval& agreed) {
  return offset_and_agreed(offset_s, "lies in", agreed);
}

std::string no_majority_reason(std::size_t most_overlapping, std::size_t candidates) {
  const std::size_t needed = candidates / 2 + 1;
  if (most_overlapping >= needed) {
    return "no majority: " + std::to_string(most_overlapping) + " of " +
           std::to_string(candidates) +
           " servers' intervals meet, but too many offsets lie outside where they meet";
  }
  return "no majority: at most " + std::to_string(most_overlapping) + " of " +
         std::to_string(candidates) + " servers' intervals meet, " + std::to_string(needed) +
         " needed";
}

std::string format_interval_ms(const CorrectnessInterval& interval) {
  std::string text;
  append_interval(text, interval);
  return text;
}

std::string computer_offset_text(double offset_s) {
  const std::string size = format_fixed3(std::abs(offset_s) * 1000);
  if (size == "0.000") return size + " ms off";
  // A positive offset: the servers are ahead of this computer.
  return size + (offset_s > 0 ? " ms behind" : " ms ahead");
}

std::string computer_offset_and_bound_text(double offset_s, double bound_s) {
  const std::string bound = format_fixed3(bound_s * 1000) + " ms";
  // Within its bound of zero the sign of the offset says nothing: it would flip
  // from one measurement to the next.
  if (std::abs(offset_s) <= bound_s) {
    return "This computer is in step (within" + std::string(texts::PLUS_MINUS) + bound + ")";
  }
  return "This computer is " + computer_offset_text(offset_s) + texts::PLUS_MINUS + bound;
}

std::string clock_rate_text(double rate, bool one_server) {
  const std::string shown = format_fixed(std::abs(rate) * 1e6, 1);
  if (shown == "0.0") {
    return one_server ? "its clock keeps the server's rate" : "its clock keeps the servers' rate";
  }
  // The servers gain on a clock that runs slow: a positive rate.
  return "its clock runs " + shown + " ppm " + (rate > 0 ? "slow" : "fast") + " (" +
         format_fixed(std::abs(rate) * 86'400, 2) + " s a day)";
}

std::string consensus_text(const Consensus& c) {
  switch (c.kind) {
    case Consensus::Kind::NoResults:
      return {};
    case Consensus::Kind::NoCandidates:
      return "No consensus: no server is usable";
    case Consensus::Kind::NoMajority:
      return "No consensus: the servers disagree";
    case Consensus::Kind::Agreed:
      break;
  }
  std::string text = computer_offset_and_bound_text(c.offset_s, c.error_s);
  text += texts::EM_DASH;
  if (c.weighed == 1) {
    text += "one server only, nothing to compare it with";
  } else {
    text += std::to_string(c.trusted) + " of " + std::to_string(c.weighed) + " servers agree";
  }
  text += left_out_text(c.left_out);
  if (c.drift) {
    text += texts::MIDDLE_DOT;
    text += clock_rate_text(c.drift->rate, c.weighed == 1);
  }
  return text;
}

}  // namespace kestrave
