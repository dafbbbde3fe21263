#include "ntp/socket_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <mswsock.h>
#include <mutex>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace kestrave {
namespace {

#ifdef _WIN32
// Winsock must be started once per process before any socket or resolver call.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}
#endif

}  // namespace

SocketAddress::SocketAddress(const sockaddr* address, std::size_t length)
    : length_(std::min(length, sizeof(storage_))) {
  std::memcpy(&storage_, address, length_);
}

std::uint16_t SocketAddress::port() const {
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (family() == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

void SocketAddress::set_port(std::uint16_t port) {
  if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage_)->sin_port = htons(port);
  if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage_)->sin6_port = htons(port);
}

std::string SocketAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, text,
              sizeof(text));
    return std::string(text) + ":" + std::to_string(port());
  }
  if (family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, text,
              sizeof(text));
    return "[" + std::string(text) + "]:" + std::to_string(port());
  }
  return "?";
}

bool SocketAddress::parse_ipv4(const std::string& text, std::uint16_t port, SocketAddress& out) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // inet_pton takes only the full dotted quad, never the short forms inet_aton allows.
  if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return false;
  address.sin_port = htons(port);
  out = SocketAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return true;
}

bool SocketAddress::parse_ipv6(const std::string& text, std::uint16_t port, SocketAddress& out) {
#ifdef _WIN32
  if (!winsock_ready()) return false;
#endif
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
#ifdef _WIN32
  if (!winsock_ready()) return {EAI_FAIL, {}};
#endif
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

std::string look_up_error_text(int error) {
#ifndef _WIN32
  if (error == EAI_SYSTEM) return std::strerror(errno);
#endif
  return gai_strerror(error);
}

UdpSocket::~UdpSocket() {
#ifdef _WIN32
  if (handle_ != INVALID_SOCKET) closesocket(handle_);
#else
  if (handle_ >= 0) close(handle_);
#endif
}

Status UdpSocket::open_bound(int family) {
#ifdef _WIN32
  if (!winsock_ready()) return Error::from_last_socket_error();
  handle_ = socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (handle_ == INVALID_SOCKET) return Error::from_last_socket_error();
  // Without this, an ICMP port-unreachable makes every later recv on the socket
  // fail with WSAECONNRESET. Should it still arrive (older systems), the receive
  // error fails just this attempt. Best effort: the exchange works without it.
  BOOL report_resets = FALSE;
  DWORD returned = 0;
  (void)WSAIoctl(handle_, SIO_UDP_CONNRESET, &report_resets, sizeof(report_resets), nullptr, 0,
                 &returned, nullptr, nullptr);
#else
  handle_ = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (handle_ < 0) return Error::from_last_socket_error();
#endif
  sockaddr_storage any{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&any);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&any);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    length = sizeof(sockaddr_in);
  }
  if (bind(handle_, reinterpret_cast<const sockaddr*>(&any), length) != 0) {
    return Error::from_last_socket_error();
  }
  return {};
}

Status UdpSocket::connect(const SocketAddress& peer) {
  if (::connect(handle_, peer.get(), static_cast<socklen_t>(peer.length())) != 0) {
    return Error::from_last_socket_error();
  }
  return {};
}

Status UdpSocket::set_timeouts(std::chrono::nanoseconds timeout) {
  // A zero time-out means "wait for ever" to the system; refuse it rather than block.
  if (timeout <= std::chrono::nanoseconds::zero()) {
    return Error::from_os(std::make_error_code(std::errc::invalid_argument));
  }
#ifdef _WIN32
  // Whole milliseconds, rounded up so that a short time-out never becomes zero.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  const DWORD value =
      static_cast<DWORD>(std::min<long long>(ms, std::numeric_limits<DWORD>::max() - 1));
  const char* data = reinterpret_cast<const char*>(&value);
  const int size = sizeof(value);
#else
  // Whole microseconds, rounded up so that a short time-out never becomes zero.
  const auto us = std::chrono::ceil<std::chrono::microseconds>(timeout).count();
  constexpr long long max_seconds = std::numeric_limits<int>::max();
  timeval value{};
  value.tv_sec = static_cast<time_t>(std::min<long long>(us / 1'000'000, max_seconds));
  value.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  const void* data = &value;
  const socklen_t size = sizeof(value);
#endif
  if (setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, data, size) != 0 ||
      setsockopt(handle_, SOL_SOCKET, SO_SNDTIMEO, data, size) != 0) {
    return Error::from_last_socket_error();
  }
  return {};
}

Status UdpSocket::send(std::span<const std::uint8_t> datagram) {
#ifdef _WIN32
  const int sent = ::send(handle_, reinterpret_cast<const char*>(datagram.data()),
                          static_cast<int>(datagram.size()), 0);
#else
  const ssize_t sent = ::send(handle_, datagram.data(), datagram.size(), MSG_NOSIGNAL);
#endif
  if (sent < 0) return Error::from_last_socket_error();
  if (static_cast<std::size_t>(sent) != datagram.size()) {
    return Error::from_os(std::make_error_code(std::errc::message_size));
  }
  return {};
}

Result<std::size_t> UdpSocket::receive(std::span<std::uint8_t> buffer) {
#ifdef _WIN32
  const int got =
      ::recv(handle_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
  if (got == SOCKET_ERROR) {
    // Winsock fails an oversized datagram but still fills the buffer with its start;
    // treat it like the truncated read other systems give. (WSAECONNRESET, the echo
    // of an ICMP port-unreachable, stays an error and fails the attempt.)
    if (WSAGetLastError() == WSAEMSGSIZE) return buffer.size();
    return Error::from_last_socket_error();
  }
#else
  // Without MSG_TRUNC a longer datagram is cut to the buffer and the rest dropped.
  const ssize_t got = ::recv(handle_, buffer.data(), buffer.size(), 0);
  if (got < 0) return Error::from_last_socket_error();
#endif
  return static_cast<std::size_t>(got);
}

}  // namespace kestrave
