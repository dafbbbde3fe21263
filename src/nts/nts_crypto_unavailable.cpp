#include "nts/nts_crypto.h"
#include "nts/nts_failures.h"

namespace kestrave {

// Builds without a TLS library never get keys (see key_exchange_unavailable.cpp),
// so nothing reaches these.
Result<std::vector<std::uint8_t>> siv_seal(std::span<const std::uint8_t>,
                                           std::span<const std::uint8_t>,
                                           std::span<const std::uint8_t>,
                                           std::span<const std::uint8_t>) {
  return Error(NTS_UNAVAILABLE);
}

std::optional<std::vector<std::uint8_t>> siv_open(std::span<const std::uint8_t>,
                                                  std::span<const std::uint8_t>,
                                                  std::span<const std::uint8_t>,
                                                  std::span<const std::uint8_t>) {
  return std::nullopt;
}

Status random_bytes(std::span<std::uint8_t>) { return Error(NTS_UNAVAILABLE); }

}  // namespace kestrave
