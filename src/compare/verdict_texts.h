#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compare/clock_selection.h"
#include "compare/server_verdict.h"

namespace kestrave {

// The one-sentence reasons of the verdicts, as the cards' hover shows them.
// Offsets and intervals in milliseconds with three decimals and a sign, as
// format_signed_ms writes them.

// Waiting: "no reply yet in this run".
std::string_view waiting_reason();
// LOST with only non-finite replies in the run.
std::string_view no_finite_sample_reason();
// "leap indicator 3: the server says it is not synchronised".
std::string_view leap_unsynchronised_reason();
// "stratum 16: the server says it is not synchronised"; stratum 0 outside a
// Kiss-o'-Death and strata above 16 have sentences of their own.
std::string stratum_reason(std::uint8_t stratum);
// "reference timestamp 0: the server's clock has never been set".
std::string_view reference_time_zero_reason();
// "reference timestamp 2.000 s later than its transmit timestamp: …".
std::string reference_time_later_reason(double later_s);
// "root distance 2100.000 ms is over 1500.000 ms".
std::string too_far_reason(double root_distance_s);
// "offset +300.000 ms lies outside the agreed −0.100 … +0.100 ms".
std::string falseticker_reason(double offset_s, const CorrectnessInterval& agreed);
// "offset +0.050 ms lies in the agreed −0.100 … +0.100 ms".
std::string trusted_reason(double offset_s, const CorrectnessInterval& agreed);
// "no majority: at most 2 of 4 servers' intervals meet, 3 needed", or, when
// enough intervals meet but the offsets do not lie where they do, "no majority:
// 2 of 3 servers' intervals meet, but too many offsets lie outside where they meet".
std::string no_majority_reason(std::size_t most_overlapping, std::size_t candidates);

// "−0.100 … +0.100 ms".
std::string format_interval_ms(const CorrectnessInterval& interval);

// How far this computer's clock is from the servers': "12.345 ms behind" when
// the offset is positive (the servers are ahead, as a card's positive offset
// says), "12.345 ms ahead" when negative, "0.000 ms off" when it rounds to zero.
std::string computer_offset_text(double offset_s);

// "This computer is 12.345 ms behind ± 0.250 ms", or "This computer is in step
// (within ± 0.400 ms)" when the bound covers zero.
std::string computer_offset_and_bound_text(double offset_s, double bound_s);

// "its clock runs 8.2 ppm fast (0.71 s a day)" for a drift `rate` (seconds of
// offset a second, positive when the servers gain on this clock, so it is
// slow); "its clock keeps the server's rate" (or "servers'") below 0.05 ppm.
std::string clock_rate_text(double rate, bool one_server);

// The consensus line: "This computer is 12.345 ms behind ± 0.250 ms — 4 of 5
// servers agree (1 lost)", "This computer is in step (within ± 0.400 ms) — 3 of
// 3 servers agree", "… — one server only, nothing to compare it with", "No
// consensus: the servers disagree", "No consensus: no server is usable", or
// empty before the first results. The count is of the servers the selection
// weighed; those it left out follow in brackets by their verdict; then, once
// known, how fast this computer's clock runs against theirs.
std::string consensus_text(const Consensus& consensus);

}  // namespace kestrave
