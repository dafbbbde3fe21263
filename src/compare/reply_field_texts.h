#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrave {

// Fields of a reply (RFC 5905 §7.3) in words, for the card's hover and the log.

// The reference ID. A packet does not say what kind it holds, so the stratum
// and the bytes decide:
// - all four bytes 0: "none";
// - stratum 0 or 1: the ASCII code of the reference clock or kiss ("GPS", "PPS"),
//   trailing NULs and spaces dropped; a server unsynchronised at stratum 16 or
//   more with such a code ("INIT", "STEP") shows it the same way;
// - otherwise the upstream server's IPv4 address ("192.0.2.1"), unless the first
//   byte cannot start a unicast IPv4 source address (0, or 224 and above:
//   multicast and reserved), which only an IPv6 address's hash gives:
//   "IPv6 hash 1a2b3c4d". A hash that happens to start like a unicast address
//   reads as one (about 7 in 8 of them): the field cannot tell them apart;
// - a code with bytes that are not printable ASCII: its bytes in hex, "0x1a2b3c4d".
std::string reference_id_text(std::uint8_t stratum, const std::array<std::uint8_t, 4>& id);

// The leap indicator: "none", "+1 s at the end of the day", "−1 s",
// "not synchronised".
std::string leap_text(std::uint8_t leap);

}  // namespace kestrave
