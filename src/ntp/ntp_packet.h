#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "error/error.h"
#include "ntp/ntp.h"

namespace kestrave {

// The wire format of one client exchange, as pure functions so that every rule can
// be checked without a socket.

inline constexpr std::size_t NTP_PACKET_SIZE = 48;

using NtpPacket = std::array<std::uint8_t, NTP_PACKET_SIZE>;

// A 64-bit NTP timestamp: seconds since the start of an NTP era and a binary fraction.
struct NtpTimestamp {
  std::uint32_t seconds = 0;
  std::uint32_t fraction = 0;
  friend bool operator==(const NtpTimestamp&, const NtpTimestamp&) = default;
};

// The wall-clock time as the request's transmit timestamp: seconds modulo 2^32,
// fraction rounded down. Times before the Unix epoch read as the epoch itself.
NtpTimestamp to_ntp_timestamp(WallClock::time_point t);

// The time point a reply's timestamp stands for, in the NTP era that puts it
// nearest to `reference` (the exchange's t1). The 32-bit seconds field wraps on
// 2036-02-07; picking the nearest era keeps the clock right across the rollover
// instead of failing or jumping 136 years. Fails only when the result does not
// fit the wall-clock type.
Result<WallClock::time_point> from_ntp_timestamp(NtpTimestamp ts, WallClock::time_point reference);

// Leap indicator 0, version 4, mode 3 (client); only the transmit timestamp is set.
NtpPacket encode_request(NtpTimestamp transmit);

// The reply fields this client reads; everything else in the packet is ignored.
struct NtpReply {
  std::uint8_t leap = 0;
  std::uint8_t version = 0;
  std::uint8_t mode = 0;
  std::uint8_t stratum = 0;
  std::int8_t poll = 0;
  std::int8_t precision = 0;
  std::uint32_t root_delay = 0;  // NTP short format: 16.16 fixed-point seconds
  std::uint32_t root_dispersion = 0;
  // In a stratum-0 reply, the Kiss-o'-Death code ("RATE", "DENY", …).
  std::array<std::uint8_t, 4> reference_id{};
  NtpTimestamp reference;
  NtpTimestamp originate;
  NtpTimestamp receive;
  NtpTimestamp transmit;
};

// Reads the fields of a reply of at least NTP_PACKET_SIZE bytes; extra bytes
// (extension fields, a MAC) are ignored.
NtpReply decode_reply(std::span<const std::uint8_t> datagram);

// What the reply says of the server's clock, its reference time read in the era
// nearest to `reference` (the exchange's t1); a reference time that does not fit
// the wall-clock type counts as absent.
ServerClockInfo server_clock_info(const NtpReply& reply, WallClock::time_point reference);

// The checks a datagram must pass before t4 is read, in this order: its length,
// the server mode and the originate timestamp echoing `sent`.
Status check_reply(std::span<const std::uint8_t> datagram, NtpTimestamp sent);

// A stratum of 0 is a Kiss-o'-Death message: the server refuses to serve. The
// error carries the reply's kiss code (see `kiss_code`).
Status check_stratum(const NtpReply& reply);

}  // namespace kestrave
