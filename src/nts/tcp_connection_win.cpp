#include <algorithm>

#include "ntp/system_sockets.h"
#include "nts/tcp_connection.h"

namespace kestrave {
namespace {

Error timed_out() {
  return Error("timed out", Error::from_os(std::error_code(WSAETIMEDOUT, std::system_category())));
}

SOCKET native(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

}  // namespace

TcpConnection::~TcpConnection() {
  close();
}

void TcpConnection::close() {
  if (handle_ != CLOSED) closesocket(native(handle_));
  handle_ = CLOSED;
}

Status TcpConnection::wait(bool write, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return timed_out();
    WSAPOLLFD p{native(handle_), static_cast<SHORT>(write ? POLLWRNORM : POLLRDNORM), 0};
    const int n = WSAPoll(&p, 1, static_cast<INT>(std::min<std::int64_t>(left.count(), 60'000)));
    if (n > 0) return {};
    if (n < 0) return last_socket_error();
  }
}

Status TcpConnection::connect(const SocketAddress& server, Deadline deadline) {
  close();
  if (!sockets_ready()) return last_socket_error();
  const SOCKET s = ::socket(server.family() == AddressFamily::IPv6 ? AF_INET6 : AF_INET,
                            SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return last_socket_error();
  handle_ = static_cast<std::intptr_t>(s);
  // The key exchange is a few small writes, each waiting for the other side:
  // Nagle's algorithm would hold one back until the peer's delayed ACK.
  const BOOL no_delay = TRUE;
  (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                   sizeof(no_delay));
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) return last_socket_error();
  if (::connect(s, static_cast<const sockaddr*>(server.data()),
                static_cast<int>(server.length())) == 0) {
    return {};
  }
  if (WSAGetLastError() != WSAEWOULDBLOCK) return last_socket_error();
  if (Status st = wait(true, deadline); !st) return st;
  int error = 0;
  int length = sizeof(error);
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return last_socket_error();
  if (error != 0) return Error::from_os(std::error_code(error, std::system_category()));
  return {};
}

Status TcpConnection::send_all(std::span<const std::uint8_t> bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int n = ::send(native(handle_), reinterpret_cast<const char*>(bytes.data()), chunk, 0);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return last_socket_error();
    if (Status s = wait(true, deadline); !s) return s;
  }
  return {};
}

Result<std::size_t> TcpConnection::receive(std::span<std::uint8_t> buffer, Deadline deadline) {
  for (;;) {
    const int chunk = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 20));
    const int n = ::recv(native(handle_), reinterpret_cast<char*>(buffer.data()), chunk, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (WSAGetLastError() != WSAEWOULDBLOCK) return last_socket_error();
    if (Status s = wait(false, deadline); !s) return s.error();
  }
}

}  // namespace kestrave
