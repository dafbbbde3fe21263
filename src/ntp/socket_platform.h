#pragma once

// Sockets and the resolver behind a surface that is the same on every platform
// (BSD sockets, Winsock on Windows); no system header shows through. Everything
// above it works with SocketAddress and UdpSocket only.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/error.h"
#include "time/clocks.h"

namespace kestrave {

enum class AddressFamily { IPv4, IPv6, Other };

// One IPv4 or IPv6 socket address with its port.
class SocketAddress {
 public:
  SocketAddress() = default;
  // A copy of the system's socket address (a `sockaddr` of `length` bytes).
  SocketAddress(const void* address, std::size_t length);

  AddressFamily family() const;
  std::uint16_t port() const;
  void set_port(std::uint16_t port);
  // The system's socket address, `length()` bytes.
  const void* data() const { return storage_.data(); }
  std::size_t length() const { return length_; }
  // "192.0.2.1:123" or "[2001:db8::1]:123", for diagnostics and tests.
  std::string to_string() const;

  // The unspecified address of `family` with port 0, to bind to.
  static SocketAddress any(AddressFamily family);
  // A literal IPv4 address in dotted-quad form, without a look-up.
  static bool parse_ipv4(const std::string& text, std::uint16_t port, SocketAddress& out);
  // A literal IPv6 address (optionally with a %zone), without a look-up.
  static bool parse_ipv6(const std::string& text, std::uint16_t port, SocketAddress& out);

 private:
  alignas(8) std::array<unsigned char, 128> storage_{};  // a sockaddr_storage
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
// The resolver's text for a name that it does not know.
std::string unknown_name_text();

// One datagram as a receive gave it: its length (see UdpSocket::receive) and,
// when the system stamped its arrival, that wall-clock time.
struct ReceivedDatagram {
  std::size_t size = 0;
  std::optional<WallClock::time_point> arrival;
};

// A UDP socket that is closed when this object goes away.
class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  // Opens a socket of `family` bound to its unspecified address and port 0.
  Status open_bound(AddressFamily family);
  // Only datagrams from `peer` are received once connected.
  Status connect(const SocketAddress& peer);
  // The time-out of each send and each receive; must be greater than zero.
  Status set_timeouts(std::chrono::nanoseconds timeout);
  // Asks the system to stamp, on the wall clock, each datagram as it leaves and as
  // it arrives: the times the network saw, without the thread's own delays. Best
  // effort: where the system has no such stamps nothing is stamped.
  void request_time_stamps();
  Status send(std::span<const std::uint8_t> datagram);
  // One receive call. A datagram longer than `buffer` gives its first bytes and
  // the buffer's size on every platform.
  Result<ReceivedDatagram> receive(std::span<std::uint8_t> buffer);
  // When the system stamped the datagram sent last as it left, if it has by
  // now. Never waits.
  std::optional<WallClock::time_point> departure_stamp();

 private:
  static constexpr std::intptr_t CLOSED = -1;  // also Winsock's INVALID_SOCKET
  std::intptr_t handle_ = CLOSED;
};

}  // namespace kestrave
