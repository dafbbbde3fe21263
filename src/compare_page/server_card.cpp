#include "compare_page/server_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "compare/reply_field_texts.h"
#include "compare/time_of_day.h"
#include "compare/verdict_texts.h"
#include "compare_page/comparison_page.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

std::string ms(double seconds) {
  return format_fixed3(seconds * 1000) + " ms";
}

// "(computer behind)" when the server is ahead, "(computer ahead)" when behind,
// nothing when the offset rounds to zero: the words of the consensus line.
std::string computer_side(double offset_s) {
  const std::string text = computer_offset_text(offset_s);
  for (const std::string_view side : {"behind", "ahead"}) {
    if (text.ends_with(side)) return " (computer " + std::string(side) + ")";
  }
  return {};
}

}  // namespace

ImU32 verdict_colour(VerdictState state) {
  switch (state) {
    case VerdictState::Trusted:
      return COMPARE_TRUSTED;
    case VerdictState::Undecided:
      return COMPARE_UNDECIDED;
    case VerdictState::Falseticker:
      return COMPARE_FALSETICKER;
    case VerdictState::TooFar:
      return COMPARE_TOO_FAR;
    case VerdictState::Unsynchronised:
      return COMPARE_UNSYNCHRONISED;
    case VerdictState::Lost:
      return COMPARE_LOST;
    case VerdictState::Waiting:
      break;
  }
  return COMPARE_NO_DATA;
}

std::string card_verdict_word(VerdictState state, bool asked) {
  return asked ? std::string(verdict_word(state)) : "Not asked yet";
}

std::vector<CardLine> server_card_lines(const ServerHistory& history, const ServerVerdict& verdict,
                                        const LocalDateTime& local_now, bool asked) {
  std::vector<CardLine> lines = {
      {card_verdict_word(verdict.state, asked), verdict_colour(verdict.state)}};
  if (verdict.state == VerdictState::Waiting) return lines;
  if (verdict.state == VerdictState::Lost || !history.last) {
    lines.push_back(
        {history.failure_short.empty() ? verdict.reason : history.failure_short, COMPARE_BRIGHT});
    return lines;
  }
  const ComparisonSample& s = *history.last;
  lines.push_back(
      {"Server time " + format_time_of_day(server_time_at(local_now, s.offset_s)), COMPARE_BRIGHT});
  lines.push_back({"Offset: " + format_signed_ms(s.offset_s) + " ms" + computer_side(s.offset_s),
                   COMPARE_ACCENT});
  lines.push_back({"Delay: " + ms(s.delay_s), COMPARE_ACCENT});
  lines.push_back({"Stratum: " + std::to_string(s.stratum), COMPARE_BRIGHT});
  if (s.authenticated) lines.push_back({"Authenticated (NTS)", COMPARE_ACCENT});
  return lines;
}

std::string compact_card_figures(const ServerHistory& history, const ServerVerdict& verdict) {
  if (verdict.state == VerdictState::Waiting) return {};
  if (verdict.state == VerdictState::Lost || !history.last) {
    return history.failure_short.empty() ? verdict.reason : history.failure_short;
  }
  return format_signed_ms(history.last->offset_s) + " ms  " + ms(history.last->delay_s);
}

std::string plain_verdict_text(const ServerVerdict& verdict, const Consensus& consensus) {
  switch (verdict.state) {
    case VerdictState::Trusted:
      return "This server agrees with the others";
    case VerdictState::Undecided:
      return "The servers disagree: no majority shares one time";
    case VerdictState::Falseticker: {
      if (!verdict.picked || consensus.kind != Consensus::Kind::Agreed) {
        return "This server disagrees with the others";
      }
      const double off_ms = (verdict.picked->offset_s - consensus.offset_s) * 1000;
      // As far as a person needs it: whole milliseconds from 10 on.
      const double a = std::abs(off_ms);
      char size[64];
      std::snprintf(size, sizeof size, "%.*f", a >= 10 ? 0 : a >= 1 ? 1 : 3, a);
      return "This server is " + std::string(size) + " ms " + (off_ms > 0 ? "ahead of" : "behind") +
             " the others";
    }
    case VerdictState::TooFar:
      return "This server is too uncertain of its own time to be used";
    case VerdictState::Unsynchronised:
      return "This server says it is not synchronised";
    case VerdictState::Lost:
    case VerdictState::Waiting:
      break;
  }
  return {};
}

std::vector<std::string> lost_hover_lines(const ServerHistory& history,
                                          const ServerVerdict& verdict) {
  const std::string& shown = history.failure_short.empty() ? verdict.reason : history.failure_short;
  std::vector<std::string> lines;
  if (!shown.empty()) lines.push_back(shown);
  for (const std::string& more : {history.failure, verdict.reason}) {
    if (!more.empty() && std::find(lines.begin(), lines.end(), more) == lines.end()) {
      lines.push_back(more);
    }
  }
  // A server that is fine but asks for fewer queries: say so in plain words.
  if (history.failure.starts_with("Kiss-o'-Death RATE")) {
    lines.push_back("The server asks to be queried less often");
  }
  return lines;
}

std::vector<std::string> verdict_hover_lines(const ServerHistory& history,
                                             const ServerVerdict& verdict) {
  std::vector<std::string> lines;
  if (!verdict.reason.empty()) lines.push_back(verdict.reason);
  if (verdict.state == VerdictState::Waiting || verdict.state == VerdictState::Lost) return lines;
  if (history.last) {
    const ComparisonSample& last = *history.last;
    lines.push_back("Reference ID: " + reference_id_text(last.stratum, last.server.reference_id));
    lines.push_back("Leap: " + leap_text(last.server.leap));
  }
  if (verdict.picked) {
    lines.push_back("Root delay: " + ms(verdict.picked->server.root_delay_s));
    lines.push_back("Root dispersion: " + ms(verdict.picked->server.root_dispersion_s));
  }
  if (verdict.root_distance_s) {
    lines.push_back(std::string(texts::ROOT_DISTANCE_LAMBDA) + ms(*verdict.root_distance_s));
  }
  return lines;
}

}  // namespace kestrave
