#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"

namespace kestrave {

// The records of the NTS key exchange (NTS-KE) that this client speaks, as pure
// functions: what it sends and what it makes of the server's answer.

inline constexpr std::uint16_t NTS_PROTOCOL_NTPV4 = 0;
inline constexpr std::uint16_t AEAD_AES_SIV_CMAC_256 = 15;

// Cookies kept per server; the key exchange's answer may hold more, which are dropped.
inline constexpr std::size_t COOKIE_JAR_CAPACITY = 8;
// The most a server's whole answer may take; a longer one is cut off, not buffered.
inline constexpr std::size_t MAX_KE_RESPONSE_SIZE = 65536;
// The longest cookie kept: one that, with the rest of a request, fits a datagram.
inline constexpr std::size_t MAX_COOKIE_SIZE = 65000;

// NTPv4 offered as the next protocol, AES-SIV-CMAC-256 as the only algorithm,
// then End of Message; every record critical.
std::vector<std::uint8_t> encode_ke_request();

// Whether `received` holds a whole answer: its records up to and including End
// of Message. A record that claims to run past MAX_KE_RESPONSE_SIZE counts as
// whole so that decoding rejects it at once.
bool ke_response_complete(std::span<const std::uint8_t> received);

struct KeResponse {
  std::vector<std::vector<std::uint8_t>> cookies;  // at most COOKIE_JAR_CAPACITY
  std::optional<std::string> ntp_server;           // NTPv4 Server Negotiation
  std::optional<std::uint16_t> ntp_port;           // NTPv4 Port Negotiation
};

// The server's answer, checked: exactly NTPv4 and AES-SIV-CMAC-256 chosen, no
// error, warning or unknown critical record, at least one cookie, End of Message
// last. Failures carry the reason's message (nts_failures.h) with the detail as cause.
Result<KeResponse> decode_ke_response(std::span<const std::uint8_t> response);

}  // namespace kestrave
