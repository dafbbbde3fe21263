#include "compare/verdict_texts.h"

#include <charconv>
#include <cmath>

#include "compare/time_of_day.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

constexpr std::string_view NOT_SYNCHRONISED = ": the server says it is not synchronised";

// `value` with `decimals` decimals, as to_chars writes it on every platform.
std::string fixed(double value, int decimals) {
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

void append_interval(std::string& text, const CorrectnessInterval& interval) {
  text += format_signed_ms(interval.low_s);
  text += ' ';
  text += texts::ELLIPSIS;
  text += ' ';
  text += format_signed_ms(interval.high_s);
  text += " ms";
}

// Built in one string: a verdict writes one such sentence for every server.
std::string own_and_agreed(const CorrectnessInterval& own, std::string_view verb,
                           const CorrectnessInterval& agreed) {
  std::string text;
  text.reserve(96);
  text += "interval ";
  append_interval(text, own);
  text += ' ';
  text += verb;
  text += " the agreed ";
  append_interval(text, agreed);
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
  // As few decimals as show the distance over the limit: "2.1 s", "1.5001 s".
  std::string shown;
  for (int decimals = 1; decimals <= 9; ++decimals) {
    shown = fixed(root_distance_s, decimals);
    double back = 0;
    std::from_chars(shown.data(), shown.data() + shown.size(), back);
    if (back > MAX_ROOT_DISTANCE_S) break;
  }
  return "root distance " + shown + " s is over " + fixed(MAX_ROOT_DISTANCE_S, 1) + " s";
}

std::string falseticker_reason(const CorrectnessInterval& own, const CorrectnessInterval& agreed) {
  return own_and_agreed(own, "misses", agreed);
}

std::string trusted_reason(const CorrectnessInterval& own, const CorrectnessInterval& agreed) {
  return own_and_agreed(own, "meets", agreed);
}

std::string no_majority_reason(std::size_t most_overlapping, std::size_t candidates) {
  return "no majority: at most " + std::to_string(most_overlapping) + " of " +
         std::to_string(candidates) + " servers' intervals meet, " +
         std::to_string(candidates / 2 + 1) + " needed";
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
  const std::string agree = c.answering == 1 ? " server agrees" : " servers agree";
  return "This computer is " + computer_offset_text(c.offset_s) + texts::PLUS_MINUS +
         format_fixed3(c.error_s * 1000) + " ms" + texts::EM_DASH + std::to_string(c.trusted) +
         " of " + std::to_string(c.answering) + agree;
}

}  // namespace kestrave
