#include <algorithm>
#include <cstring>

#include "ntp/socket_platform.h"
#include "ntp/system_sockets.h"

namespace kestrave {

static_assert(sizeof(sockaddr_storage) <= 128 && alignof(sockaddr_storage) <= 8);

SocketAddress::SocketAddress(const void* address, std::size_t length)
    : length_(std::min(length, storage_.size())) {
  std::memcpy(storage_.data(), address, length_);
}

AddressFamily SocketAddress::family() const {
  const auto* a = reinterpret_cast<const sockaddr_storage*>(storage_.data());
  if (a->ss_family == AF_INET) return AddressFamily::IPv4;
  if (a->ss_family == AF_INET6) return AddressFamily::IPv6;
  return AddressFamily::Other;
}

std::uint16_t SocketAddress::port() const {
  if (family() == AddressFamily::IPv4) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(storage_.data())->sin_port);
  }
  if (family() == AddressFamily::IPv6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(storage_.data())->sin6_port);
  }
  return 0;
}

void SocketAddress::set_port(std::uint16_t port) {
  if (family() == AddressFamily::IPv4) {
    reinterpret_cast<sockaddr_in*>(storage_.data())->sin_port = htons(port);
  }
  if (family() == AddressFamily::IPv6) {
    reinterpret_cast<sockaddr_in6*>(storage_.data())->sin6_port = htons(port);
  }
}

std::string SocketAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AddressFamily::IPv4) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage_.data())->sin_addr, text,
              sizeof(text));
    return std::string(text) + ":" + std::to_string(port());
  }
  if (family() == AddressFamily::IPv6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage_.data())->sin6_addr, text,
              sizeof(text));
    return "[" + std::string(text) + "]:" + std::to_string(port());
  }
  return "?";
}

SocketAddress SocketAddress::any(AddressFamily family) {
  if (family == AddressFamily::IPv6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    return SocketAddress(&v6, sizeof(v6));
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(INADDR_ANY);
  return SocketAddress(&v4, sizeof(v4));
}

bool SocketAddress::parse_ipv4(const std::string& text, std::uint16_t port, SocketAddress& out) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // inet_pton takes only the full dotted quad, never the short forms inet_aton allows.
  if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return false;
  address.sin_port = htons(port);
  out = SocketAddress(&address, sizeof(address));
  return true;
}

bool SocketAddress::parse_ipv6(const std::string& text, std::uint16_t port, SocketAddress& out) {
  if (!sockets_ready()) return false;
  // A numeric-only look-up: parses the address and its zone, never asks a resolver.
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  out = SocketAddress(list->ai_addr, list->ai_addrlen);
  freeaddrinfo(list);
  out.set_port(port);
  return true;
}

LookUpResult system_look_up(const std::string& name) {
  if (!sockets_ready()) return {EAI_FAIL, {}};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One entry per address. No AI_ADDRCONFIG: it hides every address of a family
  // that only has loopback configured.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* list = nullptr;
  LookUpResult result;
  result.error = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (result.error != 0) return result;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET || a->ai_family == AF_INET6) {
      result.addresses.emplace_back(a->ai_addr, a->ai_addrlen);
    }
  }
  freeaddrinfo(list);
  return result;
}

std::string unknown_name_text() {
  return look_up_error_text(EAI_NONAME);
}

Status UdpSocket::connect(const SocketAddress& peer) {
  if (::connect(static_cast<NativeSocket>(handle_), static_cast<const sockaddr*>(peer.data()),
                static_cast<socklen_t>(peer.length())) != 0) {
    return last_socket_error();
  }
  return {};
}

}  // namespace kestrave
