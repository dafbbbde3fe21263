#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "compare/comparison_types.h"
#include "compare/server_verdict.h"
#include "time/local_date_time.h"

namespace kestrave {

// The colours of the verdicts' words on the page's dark fill. The word says the
// verdict; its colour only helps to find it.
inline constexpr ImU32 COMPARE_TRUSTED = IM_COL32(92, 214, 130, 255);
inline constexpr ImU32 COMPARE_UNDECIDED = IM_COL32(196, 170, 255, 255);
inline constexpr ImU32 COMPARE_FALSETICKER = IM_COL32(255, 140, 64, 255);
inline constexpr ImU32 COMPARE_TOO_FAR = IM_COL32(240, 204, 72, 255);
inline constexpr ImU32 COMPARE_UNSYNCHRONISED = IM_COL32(255, 120, 200, 255);

ImU32 verdict_colour(VerdictState state);

// The texts of one server card below its title, with their colours.
struct CardLine {
  std::string text;
  ImU32 colour;
};

// What a card says of its verdict: its word, or, before the first run was
// started (`asked` false), "Not asked yet".
std::string card_verdict_word(VerdictState state, bool asked);

// The verdict's word in its colour; then for LOST the short reason why (the
// whole one is on the hover); for a server that answered in this run its
// estimated time ("Server time 09:46:45.284", from `local_now`), offset (with a
// sign, and whether this computer is ahead or behind it, in the consensus
// line's words), delay and stratum, and "Authenticated (NTS)" when the sample
// was; for Waiting nothing.
std::vector<CardLine> server_card_lines(const ServerHistory& history, const ServerVerdict& verdict,
                                        const LocalDateTime& local_now, bool asked = true);

// What a compact card says after the verdict's word: for a server that answered
// in this run its offset (with a sign) and delay, "+0.094 ms  2.552 ms"; for
// LOST the short reason why; otherwise nothing.
std::string compact_card_figures(const ServerHistory& history, const ServerVerdict& verdict);

// What a LOST card's hover says: the failure as the card names it ("no reply"),
// then the whole of it where that says more, and what a Kiss-o'-Death code
// asks of us.
std::vector<std::string> lost_hover_lines(const ServerHistory& history,
                                          const ServerVerdict& verdict);

// The verdict in plain words, for the hover's first line, before the figures it
// rests on: "This server is 300 ms ahead of the others" (from its picked sample
// and the consensus), "This server agrees with the others", …; empty for LOST
// and Waiting, which say why in their own words.
std::string plain_verdict_text(const ServerVerdict& verdict, const Consensus& consensus);

// What a card's hover says first: why the verdict is what it is, in one
// sentence; then, for a server that answered, its reference ID and leap
// indicator in words (from its last reply), and the root delay, root dispersion
// and root distance λ of the sample the verdict rests on.
std::vector<std::string> verdict_hover_lines(const ServerHistory& history,
                                             const ServerVerdict& verdict);

}  // namespace kestrave
