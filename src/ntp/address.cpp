#include "ntp/address.h"

#include <algorithm>
#include <optional>

#include "ntp/query_failure.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

Error resolution_failed(std::string_view host, Error cause) {
  return Error(texts::DNS_RESOLUTION_FAILED + std::string(host), std::move(cause));
}

Error resolver_error(std::string_view host, std::string text) {
  return resolution_failed(host, Error(texts::NAME_RESOLUTION_FAILED, Error(std::move(text))))
      .with_kind(QueryFailure::NameNotFound);
}

// A decimal port from 0 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string ntp_address_text(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return std::string(host);
  return std::string(host) + ":" + std::to_string(NTP_PORT);
}

namespace {

// The addresses of `host` in the resolver's order.
Result<std::vector<SocketAddress>> resolve_in_resolver_order(std::string_view host,
                                                             const HostLookUp& look_up) {
  const std::string text = ntp_address_text(host);
  const std::size_t colon = text.rfind(':');
  const std::string name = text.substr(0, colon);
  const std::optional<std::uint16_t> port = parse_port(std::string_view(text).substr(colon + 1));

  // Texts that cannot name a host fail here, without sending anything to a resolver.
  if (!name.empty() && name.front() == '[') {
    SocketAddress literal;
    if (!port || name.back() != ']' ||
        !SocketAddress::parse_ipv6(name.substr(1, name.size() - 2), *port, literal)) {
      return resolver_error(host, "invalid socket address");
    }
    return std::vector<SocketAddress>{literal};
  }
  if (!port) return resolver_error(host, "invalid port value");
  if (SocketAddress literal; SocketAddress::parse_ipv4(name, *port, literal)) {
    return std::vector<SocketAddress>{literal};
  }
  if (name.empty() || name.find(':') != std::string::npos) {
    return resolver_error(host, unknown_name_text());
  }

  LookUpResult found = look_up(name);
  if (found.error != 0) return resolver_error(host, look_up_error_text(found.error));
  if (found.addresses.empty()) {
    return resolution_failed(host, Error(texts::NO_ADDRESS_RESOLVED + std::string(host)))
        .with_kind(QueryFailure::NameWithoutAddress);
  }
  for (SocketAddress& a : found.addresses) a.set_port(*port);
  return std::move(found.addresses);
}

}  // namespace

Result<std::vector<SocketAddress>> resolve_ntp_host(std::string_view host,
                                                    const HostLookUp& look_up) {
  Result<std::vector<SocketAddress>> found = resolve_in_resolver_order(host, look_up);
  if (!found) return found;
  std::vector<SocketAddress> addresses = std::move(found).value();
  std::stable_partition(addresses.begin(), addresses.end(),
                        [](const SocketAddress& a) { return a.family() == AddressFamily::IPv4; });
  return addresses;
}

Result<std::vector<SocketAddress>> resolve_every_address(std::string_view host, std::size_t limit,
                                                         const HostLookUp& look_up) {
  Result<std::vector<SocketAddress>> found = resolve_in_resolver_order(host, look_up);
  if (!found) return found;
  // A resolver may list one address more than once (once per socket type).
  std::vector<SocketAddress> unique;
  for (const SocketAddress& a : found.value()) {
    if (unique.size() == limit) break;
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const SocketAddress& u) {
      return u.to_string() == a.to_string();
    });
    if (!seen) unique.push_back(a);
  }
  return unique;
}

}  // namespace kestrave
