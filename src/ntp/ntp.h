#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "error/error.h"
#include "time/clock_precision.h"
#include "time/clocks.h"
#include "time/time_arithmetic.h"

namespace kestrave {

// What a reply says of the server's own clock (RFC 5905 §7.3).
struct ServerClockInfo {
  std::uint8_t leap = 0;  // 0 none, 1 +1 s at the end of the day, 2 −1 s, 3 not synchronised
  std::uint8_t version = 0;
  std::int8_t poll = 0;       // log2 seconds
  std::int8_t precision = 0;  // log2 seconds
  double root_delay_s = 0;
  double root_dispersion_s = 0;
  std::array<std::uint8_t, 4> reference_id{};             // as on the wire
  std::optional<WallClock::time_point> reference_time{};  // empty when the field is 0
  friend bool operator==(const ServerClockInfo&, const ServerClockInfo&) = default;
};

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
  ServerClockInfo server{};
  double local_precision_s = 0;  // how finely t1 and t4 could be read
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
  // How finely `wall` reads, in seconds.
  std::function<double()> precision = [] { return wall_clock_precision_s(); };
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
