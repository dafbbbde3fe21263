#pragma once

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "error/error.h"

namespace kestrave::testing {

// What the fake server sends back for one request: the datagram, or nothing.
using NtpResponder =
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t> request)>;

// An NTP server on a loopback UDP port, answering on its own thread with whatever
// its responder makes of each request. It produces the faults a real server
// never does: short replies, wrong modes, mismatched originates, Kiss-o'-Death,
// silence.
class FakeNtpServer {
 public:
  // Serves on 127.0.0.1 (AF_INET) or ::1 (AF_INET6), at `port`, or at a port the
  // system picks when it is 0. The responder runs on the server's thread.
  static Result<std::unique_ptr<FakeNtpServer>> start(int family, NtpResponder responder,
                                                      std::uint16_t port = 0);
  ~FakeNtpServer();  // stops and joins the thread

  FakeNtpServer(const FakeNtpServer&) = delete;
  FakeNtpServer& operator=(const FakeNtpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:PORT" or "[::1]:PORT", ready for query_ntp.
  std::string host() const;
  // Requests received so far.
  int requests() const { return requests_.load(); }

  // A well-formed mode-4, stratum-2 reply to `request` from a server whose clock
  // is `server_ahead` ahead of this machine's.
  static std::vector<std::uint8_t> good_reply(
      std::span<const std::uint8_t> request,
      std::chrono::nanoseconds server_ahead = std::chrono::nanoseconds::zero());
  // A Kiss-o'-Death reply to `request`: well formed, but stratum 0 with `code`
  // ("RATE", "DENY", …) as its reference identifier.
  static std::vector<std::uint8_t> kiss_reply(std::span<const std::uint8_t> request,
                                              std::array<std::uint8_t, 4> code);
  // The 64-bit NTP timestamp of a wall-clock time, written independently of the
  // client's code so that the two cannot share a mistake.
  static void write_timestamp(std::vector<std::uint8_t>& packet, std::size_t at,
                              std::chrono::system_clock::time_point t);

 private:
  FakeNtpServer(int fd, int wake_read, int wake_write, int family, std::uint16_t port,
                NtpResponder responder);
  void serve();

  int fd_;
  int wake_read_;
  int wake_write_;
  int family_;
  std::uint16_t port_;
  NtpResponder responder_;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A plain well-formed reply: the responder of a server that is right.
inline std::optional<std::vector<std::uint8_t>> answer_correctly(
    std::span<const std::uint8_t> request) {
  return FakeNtpServer::good_reply(request);
}

// The responder of a server that never answers.
inline std::optional<std::vector<std::uint8_t>> stay_silent(std::span<const std::uint8_t>) {
  return std::nullopt;
}

// The responder of a server that answers every request with the kiss code `code`.
inline NtpResponder send_kiss(std::array<std::uint8_t, 4> code) {
  return [code](std::span<const std::uint8_t> request) {
    return std::optional(FakeNtpServer::kiss_reply(request, code));
  };
}

}  // namespace kestrave::testing
