#include <algorithm>
#include <limits>

#include "ntp/query_failure.h"
#include "ntp/socket_platform.h"
#include "ntp/system_sockets.h"

// After the socket headers, which it needs.
#include <mswsock.h>

namespace kestrave {

bool sockets_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

Error last_socket_error() {
  return Error::from_os(std::error_code(WSAGetLastError(), std::system_category()));
}

std::string look_up_error_text(int error) {
  return gai_strerror(error);
}

UdpSocket::~UdpSocket() {
  if (handle_ != CLOSED) closesocket(static_cast<SOCKET>(handle_));
}

Status UdpSocket::open_bound(AddressFamily family) {
  if (!sockets_ready()) return last_socket_error();
  const SOCKET s =
      socket(family == AddressFamily::IPv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return last_socket_error();
  handle_ = static_cast<std::intptr_t>(s);
  // Without this, an ICMP port-unreachable makes every later recv on the socket
  // fail with WSAECONNRESET. Should it still arrive (older systems), the receive
  // error fails just this attempt. Best effort: the exchange works without it.
  BOOL report_resets = FALSE;
  DWORD returned = 0;
  (void)WSAIoctl(s, SIO_UDP_CONNRESET, &report_resets, sizeof(report_resets), nullptr, 0, &returned,
                 nullptr, nullptr);
  const SocketAddress any = SocketAddress::any(family);
  if (bind(s, static_cast<const sockaddr*>(any.data()), static_cast<int>(any.length())) != 0) {
    return last_socket_error();
  }
  return {};
}

Status UdpSocket::set_timeouts(std::chrono::nanoseconds timeout) {
  // A zero time-out means "wait for ever" to the system; refuse it rather than block.
  if (timeout <= std::chrono::nanoseconds::zero()) {
    return Error::from_os(std::make_error_code(std::errc::invalid_argument));
  }
  // Whole milliseconds, rounded up so that a short time-out never becomes zero.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  const DWORD value =
      static_cast<DWORD>(std::min<long long>(ms, std::numeric_limits<DWORD>::max() - 1));
  const char* data = reinterpret_cast<const char*>(&value);
  const SOCKET s = static_cast<SOCKET>(handle_);
  if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, data, sizeof(value)) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, data, sizeof(value)) != 0) {
    return last_socket_error();
  }
  return {};
}

// Windows gives no software stamps for UDP: the exchange reads the clock itself,
// at once after the receive.
void UdpSocket::request_time_stamps() {}

std::optional<WallClock::time_point> UdpSocket::departure_stamp() {
  return std::nullopt;
}

Status UdpSocket::send(std::span<const std::uint8_t> datagram) {
  const int sent =
      ::send(static_cast<SOCKET>(handle_), reinterpret_cast<const char*>(datagram.data()),
             static_cast<int>(datagram.size()), 0);
  if (sent < 0) return last_socket_error();
  if (static_cast<std::size_t>(sent) != datagram.size()) {
    return Error::from_os(std::make_error_code(std::errc::message_size));
  }
  return {};
}

Result<ReceivedDatagram> UdpSocket::receive(std::span<std::uint8_t> buffer) {
  const int got = ::recv(static_cast<SOCKET>(handle_), reinterpret_cast<char*>(buffer.data()),
                         static_cast<int>(buffer.size()), 0);
  if (got == SOCKET_ERROR) {
    // Winsock fails an oversized datagram but still fills the buffer with its start;
    // treat it like the truncated read other systems give. (WSAECONNRESET, the echo
    // of an ICMP port-unreachable, stays an error and fails the attempt.)
    const int code = WSAGetLastError();
    if (code == WSAEMSGSIZE) return ReceivedDatagram{buffer.size(), std::nullopt};
    if (code == WSAETIMEDOUT) return last_socket_error().with_kind(QueryFailure::TimedOut);
    return last_socket_error();
  }
  return ReceivedDatagram{static_cast<std::size_t>(got), std::nullopt};
}

}  // namespace kestrave
