#pragma once

// A TCP connection with every operation bounded by one deadline, behind a
// surface without system headers (BSD sockets or Winsock in the twins).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "error/error.h"
#include "ntp/socket_platform.h"

namespace kestrave {

using Deadline = std::chrono::steady_clock::time_point;

class TcpConnection {
 public:
  TcpConnection() = default;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  Status connect(const SocketAddress& server, Deadline deadline);
  // Sends all of `bytes`.
  Status send_all(std::span<const std::uint8_t> bytes, Deadline deadline);
  // Waits for bytes and gives how many were read; 0 once the peer has closed.
  Result<std::size_t> receive(std::span<std::uint8_t> buffer, Deadline deadline);

 private:
  // Until `deadline`, for reading (or writing when `write`).
  Status wait(bool write, Deadline deadline);
  void close();

  static constexpr std::intptr_t CLOSED = -1;
  std::intptr_t handle_ = CLOSED;
};

}  // namespace kestrave
