#include <sys/time.h>
#include <time.h>
#include <unistd.h>
// After <time.h>: the kernel's stamp records use its timespec.
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "ntp/query_failure.h"
#include "ntp/socket_platform.h"
#include "ntp/system_sockets.h"

namespace kestrave {
namespace {

// Room for the control messages of one datagram: a time stamp and, on the error
// queue, the extended error that says what was stamped.
constexpr std::size_t CONTROL_SIZE = 256;

// The software stamp of a message's SCM_TIMESTAMPING, if it carries one.
std::optional<WallClock::time_point> software_stamp(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPING) continue;
    scm_timestamping stamps;
    std::memcpy(&stamps, CMSG_DATA(c), sizeof(stamps));
    const timespec& t = stamps.ts[0];  // [0] software, [2] a network card's clock
    if (t.tv_sec == 0 && t.tv_nsec == 0) return std::nullopt;  // stamping was not on yet
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
  }
  return std::nullopt;
}

// Whether an error-queue message reports a datagram handed to the network card.
bool is_departure_report(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    const bool v4 = c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR;
    const bool v6 = c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR;
    if (!v4 && !v6) continue;
    sock_extended_err report;
    std::memcpy(&report, CMSG_DATA(c), sizeof(report));
    return report.ee_errno == ENOMSG && report.ee_origin == SO_EE_ORIGIN_TIMESTAMPING &&
           report.ee_info == SCM_TSTAMP_SND;
  }
  return false;
}

}  // namespace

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

void UdpSocket::request_time_stamps() {
  // Software stamps: taken where the network stack hands the datagram to the
  // device and where it takes it from the device, on the wall clock. Only the
  // stamps come back on the error queue, not the datagram (OPT_TSONLY).
  const int flags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE |
                    SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;
  // Without them the exchange reads the clock in user space: nothing to report.
  (void)setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof(flags));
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

Result<ReceivedDatagram> UdpSocket::receive(std::span<std::uint8_t> buffer) {
  // Without MSG_TRUNC a longer datagram is cut to the buffer and the rest dropped.
  iovec data{buffer.data(), buffer.size()};
  alignas(cmsghdr) std::array<char, CONTROL_SIZE> control;
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  const ssize_t got = ::recvmsg(static_cast<int>(handle_), &message, 0);
  if (got < 0) {
    // The receive time-out set by set_timeouts.
    const bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
    Error error = last_socket_error();
    if (timed_out) return std::move(error).with_kind(QueryFailure::TimedOut);
    return error;
  }
  return ReceivedDatagram{static_cast<std::size_t>(got), software_stamp(message)};
}

std::optional<WallClock::time_point> UdpSocket::departure_stamp() {
  std::optional<WallClock::time_point> stamp;
  // The error queue holds only what was asked for; read it empty without waiting.
  for (;;) {
    alignas(cmsghdr) std::array<char, CONTROL_SIZE> control;
    msghdr message{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    if (::recvmsg(static_cast<int>(handle_), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
    if (is_departure_report(message)) {
      if (auto t = software_stamp(message)) stamp = t;
    }
  }
  return stamp;
}

}  // namespace kestrave
