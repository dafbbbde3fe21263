#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.h"

namespace kestrave {

// The port of the NTS key exchange (TLS over TCP) when a host names none.
inline constexpr std::uint16_t NTS_KE_PORT = 4460;

// A server to be queried with Network Time Security: where its key exchange is.
struct NtsServerName {
  std::string name;  // host name or address, IPv6 without brackets
  std::uint16_t port = NTS_KE_PORT;
  friend bool operator==(const NtsServerName&, const NtsServerName&) = default;
};

// True when a settings host asks for NTS: it starts with "nts://" in any ASCII case.
bool is_nts_host(std::string_view host);

// "nts://NAME", "nts://NAME:PORT", "nts://[V6]" or "nts://[V6]:PORT".
Result<NtsServerName> parse_nts_host(std::string_view host);

// "name:port" or "[v6]:port", as the plain exchange's resolver reads it.
std::string host_with_port(std::string_view name, std::uint16_t port);

}  // namespace kestrave
