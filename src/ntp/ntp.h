#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "error/error.h"
#include "time/clocks.h"
#include "time/time_arithmetic.h"

namespace kestrave {

// The four wall-clock time points and the stratum of one successful exchange.
struct NtpSample {
  // Local times: the system's stamps of the request leaving and the reply
  // arriving where it gives them, else reads just before the send and just
  // after the receive.
  WallClock::time_point t1;
  WallClock::time_point t2;  // server receive timestamp
  WallClock::time_point t3;  // server transmit timestamp
  WallClock::time_point t4;
  std::uint8_t stratum = 0;    // never 0
  bool authenticated = false;  // by NTS: the reply's authenticator verified
};

// The failure of one exchange: an outer message, its cause and, where known, why
// (see query_failure.h).
using NtpError = Error;

// Seconds from the NTP epoch (1900-01-01) to the Unix epoch.
inline constexpr std::uint64_t NTP_UNIX_OFFSET = 2'208'988'800;

// The clocks an exchange reads. Tests replace them; the program uses the system's.
struct ExchangeClocks {
  std::function<WallClock::time_point()> wall = [] { return WallClock::now(); };
  std::function<MonoClock::time_point()> monotonic = [] { return MonoClock::now(); };
};

// One client exchange with `host` ("name", "name:port", "a.b.c.d", "[v6]:port").
// Blocks for at most one send and one receive time-out per address tried.
Result<NtpSample> query_ntp(std::string_view host, std::chrono::nanoseconds timeout);
Result<NtpSample> query_ntp_with_clocks(std::string_view host, std::chrono::nanoseconds timeout,
                                        const ExchangeClocks& clocks);

// How the clock and the comparison ask a server: query_server (NTS or plain)
// outside tests.
using NtpQueryFn =
    std::function<Result<NtpSample>(std::string_view host, std::chrono::nanoseconds timeout)>;

struct OffsetAndDelay {
  int128_t offset_ns;  // positive when the server is ahead
  int128_t delay_ns;   // round trip; not clamped, may be negative
};

OffsetAndDelay offset_and_delay(const NtpSample& sample);

}  // namespace kestrave
