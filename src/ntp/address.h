#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "ntp/socket_platform.h"

namespace kestrave {

inline constexpr std::uint16_t NTP_PORT = 123;

// The host text with the NTP port added when it names none: "timehost" becomes
// "timehost:123"; any text with a ":" is taken as it stands.
std::string ntp_address_text(std::string_view host);

// Looks a host name up; the resolver is a parameter so that tests never need one.
using HostLookUp = std::function<LookUpResult(const std::string& name)>;

// The addresses to try for `host`, all IPv4 ones first, then all IPv6 ones, each
// family in the resolver's order. A literal IPv4 address or a bracketed IPv6
// address is taken as it is, without a look-up.
Result<std::vector<SocketAddress>> resolve_ntp_host(std::string_view host,
                                                    const HostLookUp& look_up = system_look_up);

// Every address of `host`, read as resolve_ntp_host reads it, in the resolver's
// order, each address once and at most `limit` of them.
Result<std::vector<SocketAddress>> resolve_every_address(
    std::string_view host, std::size_t limit, const HostLookUp& look_up = system_look_up);

}  // namespace kestrave
