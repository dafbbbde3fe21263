#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "ntp/system_sockets.h"
#include "nts/tcp_connection.h"

namespace kestrave {
namespace {

Error timed_out() {
  return Error("timed out", Error::from_errno(ETIMEDOUT));
}

}  // namespace

TcpConnection::~TcpConnection() {
  close();
}

void TcpConnection::close() {
  if (handle_ != CLOSED) ::close(static_cast<int>(handle_));
  handle_ = CLOSED;
}

Status TcpConnection::wait(bool write, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return timed_out();
    pollfd p{static_cast<int>(handle_), static_cast<short>(write ? POLLOUT : POLLIN), 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return Error::from_errno(errno);
  }
}

Status TcpConnection::connect(const SocketAddress& server, Deadline deadline) {
  close();
  const int family = server.family() == AddressFamily::IPv6 ? AF_INET6 : AF_INET;
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Error::from_errno(errno);
  handle_ = fd;
  // The key exchange is a few small writes, each waiting for the other side:
  // Nagle's algorithm would hold one back until the peer's delayed ACK (40 ms).
  const int no_delay = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
  if (::connect(fd, static_cast<const sockaddr*>(server.data()),
                static_cast<socklen_t>(server.length())) == 0) {
    return {};
  }
  if (errno != EINPROGRESS) return Error::from_errno(errno);
  if (Status s = wait(true, deadline); !s) return s;
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Error::from_errno(errno);
  if (error != 0) return Error::from_errno(error);
  return {};
}

Status TcpConnection::send_all(std::span<const std::uint8_t> bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return Error::from_errno(errno);
    if (Status s = wait(true, deadline); !s) return s;
  }
  return {};
}

Result<std::size_t> TcpConnection::receive(std::span<std::uint8_t> buffer, Deadline deadline) {
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(handle_), buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Error::from_errno(errno);
    if (Status s = wait(false, deadline); !s) return s.error();
  }
}

}  // namespace kestrave
