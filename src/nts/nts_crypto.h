#pragma once

// The cryptography NTS needs, from the TLS library: AES-SIV-CMAC-256 sealing and
// opening, and random bytes. Nothing here is written by hand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/error.h"

namespace kestrave {

inline constexpr std::size_t SIV_KEY_SIZE = 32;  // AEAD_AES_SIV_CMAC_256: two AES-128 keys
inline constexpr std::size_t SIV_TAG_SIZE = 16;
inline constexpr std::size_t NTS_NONCE_SIZE = 16;

// The synthetic IV followed by the ciphertext. `plaintext` must not be empty:
// the library cannot seal an empty message, and callers never need to.
Result<std::vector<std::uint8_t>> siv_seal(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> associated_data,
                                           std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> plaintext);

// The plaintext, or nothing when the ciphertext does not authenticate (an empty
// plaintext never does: see siv_seal).
std::optional<std::vector<std::uint8_t>> siv_open(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> associated_data,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> ciphertext);

// Bytes from the library's cryptographically secure generator.
Status random_bytes(std::span<std::uint8_t> out);

}  // namespace kestrave
