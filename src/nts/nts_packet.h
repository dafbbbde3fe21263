#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "error/error.h"
#include "ntp/ntp_packet.h"

namespace kestrave {

// The NTS extension fields of an NTP request and reply, as pure functions over
// bytes and keys.

inline constexpr std::uint16_t EF_UNIQUE_IDENTIFIER = 0x0104;
inline constexpr std::uint16_t EF_NTS_COOKIE = 0x0204;
inline constexpr std::uint16_t EF_COOKIE_PLACEHOLDER = 0x0304;
inline constexpr std::uint16_t EF_NTS_AUTHENTICATOR = 0x0404;

inline constexpr std::size_t UNIQUE_ID_SIZE = 32;
// The largest UDP payload over IPv4, the smaller of the two families' limits.
inline constexpr std::size_t MAX_DATAGRAM_SIZE = 65507;
// Cookie and placeholders together stay within this, as servers size their
// receive buffers for about that much: with typical cookies of about 100 bytes
// the jar refills in one exchange.
inline constexpr std::size_t COOKIE_BYTES_PER_REQUEST = 1024;

struct ExtensionField {
  std::uint16_t type = 0;
  std::size_t offset = 0;               // of the field's header in the parsed bytes
  std::span<const std::uint8_t> body;   // value and padding
};

// Appends one field: type, length, `body`, zero padding to a multiple of four.
void append_extension_field(std::vector<std::uint8_t>& packet, std::uint16_t type,
                            std::span<const std::uint8_t> body);

// The fields of `bytes` from `from` to the end. Each must have a length that is a
// multiple of four, at least its header, and within the bytes.
Result<std::vector<ExtensionField>> parse_extension_fields(std::span<const std::uint8_t> bytes,
                                                           std::size_t from);

// How many cookie placeholders a request carries beside its cookie so that the
// jar, holding `cookies_left` after this one was taken, is full again after the
// reply; at least one (it is what the authenticator encrypts) and as many as the
// per-request budget allows.
std::size_t placeholders_to_request(std::size_t cookies_left, std::size_t cookie_size);

struct NtsRequestParts {
  std::span<const std::uint8_t> unique_id;  // UNIQUE_ID_SIZE random bytes
  std::span<const std::uint8_t> cookie;
  std::size_t placeholders = 1;             // at least one
  std::span<const std::uint8_t> c2s_key;
  std::span<const std::uint8_t> nonce;      // NTS_NONCE_SIZE random bytes
};

// The 48-byte header, the Unique Identifier and the cookie in the clear, then the
// authenticator over all of that, with the placeholders encrypted inside it.
// Fails when the whole would not fit one datagram.
Result<std::vector<std::uint8_t>> encode_nts_request(const NtpPacket& header,
                                                     const NtsRequestParts& parts);

// Checks a reply's authenticator with the S2C key: the Unique Identifier before
// it must echo ours, and it must verify over everything in front of it. Gives the
// fresh cookies from its encrypted part. Nothing of a reply that fails here may
// be used.
Result<std::vector<std::vector<std::uint8_t>>> open_nts_reply(
    std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> unique_id,
    std::span<const std::uint8_t> s2c_key);

// A Kiss-o'-Death "NTSN" that echoes our Unique Identifier: the server could not
// read our cookie, so the keys must be negotiated again.
bool is_nts_nak(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> unique_id);

}  // namespace kestrave
