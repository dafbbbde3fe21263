#pragma once

// The one place that knows the operating system's socket and resolver interfaces
// (BSD sockets here, Winsock on Windows). Everything above it works with
// SocketAddress and UdpSocket only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace kestrave {

// One IPv4 or IPv6 socket address with its port.
class SocketAddress {
 public:
  SocketAddress() = default;
  SocketAddress(const sockaddr* address, std::size_t length);

  int family() const { return storage_.ss_family; }
  std::uint16_t port() const;
  void set_port(std::uint16_t port);
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  std::size_t length() const { return length_; }
  // "192.0.2.1:123" or "[2001:db8::1]:123", for diagnostics and tests.
  std::string to_string() const;

  // A literal IPv4 address in dotted-quad form, without a look-up.
  static bool parse_ipv4(const std::string& text, std::uint16_t port, SocketAddress& out);
  // A literal IPv6 address (optionally with a %zone), without a look-up.
  static bool parse_ipv6(const std::string& text, std::uint16_t port, SocketAddress& out);

 private:
  sockaddr_storage storage_{};
  std::size_t length_ = 0;
};

// What a host-name look-up gives: the addresses in the resolver's order, or the
// resolver's error code (0 on success).
struct LookUpResult {
  int error = 0;
  std::vector<SocketAddress> addresses;
};

// The operating system's resolver: every address of `name`, both families.
LookUpResult system_look_up(const std::string& name);
// The resolver's own text for one of its error codes.
std::string look_up_error_text(int error);

// A UDP socket that is closed when this object goes away.
class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  // Opens a socket of `family` bound to its unspecified address and port 0.
  Status open_bound(int family);
  // Only datagrams from `peer` are received once connected.
  Status connect(const SocketAddress& peer);
  // The time-out of each send and each receive; must be greater than zero.
  Status set_timeouts(std::chrono::nanoseconds timeout);
  Status send(std::span<const std::uint8_t> datagram);
  // One receive call. A datagram longer than `buffer` gives its first bytes and
  // the buffer's size on every platform.
  Result<std::size_t> receive(std::span<std::uint8_t> buffer);

 private:
#ifdef _WIN32
  SOCKET handle_ = INVALID_SOCKET;
#else
  int handle_ = -1;
#endif
};

}  // namespace kestrave
