#pragma once

#include <array>
#include <string_view>

#include "error/error.h"

namespace kestrave::monitor {

// The reasons `kestrave_server_failures_total` counts by: a small fixed set, so
// that a server's odd errors never make new series.
inline constexpr std::string_view REASON_TIMEOUT = "timeout";
inline constexpr std::string_view REASON_REFUSED = "refused";
inline constexpr std::string_view REASON_KISS_CODE = "kiss_code";
inline constexpr std::string_view REASON_NTS = "nts";
inline constexpr std::string_view REASON_UNSYNCHRONISED = "unsynchronised";
inline constexpr std::string_view REASON_BAD_REPLY = "bad_reply";
inline constexpr std::string_view REASON_CLOCK_STEP = "clock_step";
inline constexpr std::string_view REASON_RESOLVE = "resolve";
inline constexpr std::array<std::string_view, 8> FAILURE_REASONS = {
    REASON_TIMEOUT,        REASON_REFUSED,   REASON_KISS_CODE,  REASON_NTS,
    REASON_UNSYNCHRONISED, REASON_BAD_REPLY, REASON_CLOCK_STEP, REASON_RESOLVE};

// The reason a failed query counts under, from the kinds its error carries: a
// Kiss-o'-Death code first (the server said so), then an NTS failure (the outer
// message of every one), then the query's own kinds, then a system error
// (the network or the host turned the datagram away); anything else is a reply
// that could not be used.
std::string_view failure_reason_of(const Error& error);

}  // namespace kestrave::monitor
