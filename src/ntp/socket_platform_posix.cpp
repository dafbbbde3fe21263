#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "ntp/query_failure.h"
#include "ntp/socket_platform.h"
#include "ntp/system_sockets.h"

namespace kestrave {

bool sockets_ready() {
  return true;
}

Error last_socket_error() {
  return Error::from_errno(errno);
}

std::string look_up_error_text(int error) {
  if (error == EAI_SYSTEM) return std::strerror(errno);
  return gai_strerror(error);
}

UdpSocket::~UdpSocket() {
  if (handle_ != CLOSED) close(static_cast<int>(handle_));
}

Status UdpSocket::open_bound(AddressFamily family) {
  const int fd = socket(family == AddressFamily::IPv6 ? AF_INET6 : AF_INET,
                        SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return last_socket_error();
  handle_ = fd;
  const SocketAddress any = SocketAddress::any(family);
  if (bind(fd, static_cast<const sockaddr*>(any.data()), static_cast<socklen_t>(any.length())) !=
      0) {
    return last_socket_error();
  }
  return {};
}

Status UdpSocket::set_timeouts(std::chrono::nanoseconds timeout) {
  // A zero time-out means "wait for ever" to the system; refuse it rather than block.
  if (timeout <= std::chrono::nanoseconds::zero()) {
    return Error::from_os(std::make_error_code(std::errc::invalid_argument));
  }
  // Whole microseconds, rounded up so that a short time-out never becomes zero.
  const auto us = std::chrono::ceil<std::chrono::microseconds>(timeout).count();
  constexpr long long max_seconds = std::numeric_limits<int>::max();
  timeval value{};
  value.tv_sec = static_cast<time_t>(std::min<long long>(us / 1'000'000, max_seconds));
  value.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  const int fd = static_cast<int>(handle_);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) != 0) {
    return last_socket_error();
  }
  return {};
}

Status UdpSocket::send(std::span<const std::uint8_t> datagram) {
  const ssize_t sent =
      ::send(static_cast<int>(handle_), datagram.data(), datagram.size(), MSG_NOSIGNAL);
  if (sent < 0) return last_socket_error();
  if (static_cast<std::size_t>(sent) != datagram.size()) {
    return Error::from_os(std::make_error_code(std::errc::message_size));
  }
  return {};
}

Result<std::size_t> UdpSocket::receive(std::span<std::uint8_t> buffer) {
  // Without MSG_TRUNC a longer datagram is cut to the buffer and the rest dropped.
  const ssize_t got = ::recv(static_cast<int>(handle_), buffer.data(), buffer.size(), 0);
  if (got < 0) {
    // The receive time-out set by set_timeouts.
    const bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
    Error error = last_socket_error();
    if (timed_out) return std::move(error).with_kind(QueryFailure::TimedOut);
    return error;
  }
  return static_cast<std::size_t>(got);
}

}  // namespace kestrave
