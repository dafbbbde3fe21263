#pragma once

// For tests that tell the system's time stamps of datagrams from the clock reads
// of the thread around them.

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ntp/ntp.h"

namespace kestrave::testing {

// While alive, keeps the system stamping arriving datagrams: it switches that on
// for everyone a moment after the first socket asks, so a test that needs the
// stamp of its first reply waits until a datagram of its own comes stamped.
class ArrivalStamping {
 public:
  ArrivalStamping() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int flags = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(self);
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof(flags)) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&self), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&self), length) != 0) {
      return;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!on_ && std::chrono::steady_clock::now() < give_up) {
      char byte = 0;
      alignas(cmsghdr) char control[256];
      iovec data{&byte, 1};
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof(control);
      if (send(fd_, &byte, 1, 0) != 1 || recvmsg(fd_, &message, 0) != 1) return;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        scm_timestamping stamps;
        std::memcpy(&stamps, CMSG_DATA(c), sizeof(stamps));
        if (c->cmsg_type == SCM_TIMESTAMPING && stamps.ts[0].tv_sec != 0) on_ = true;
      }
      if (!on_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~ArrivalStamping() {
    if (fd_ >= 0) close(fd_);
  }
  bool on() const { return on_; }

 private:
  int fd_ = -1;
  bool on_ = false;
};

// Clocks of an exchange whose thread is held up: the read before the send comes
// `held_up` early and every read after it `held_up` late, the monotonic clock
// alike, so that no step shows. The wall-clock reads are kept.
struct HeldUpClocks {
  explicit HeldUpClocks(std::chrono::nanoseconds held_up) {
    clocks.wall = [this, held_up] {
      const auto shift = wall_reads.empty() ? -held_up : held_up;
      return wall_reads.emplace_back(WallClock::now() +
                                     std::chrono::duration_cast<WallClock::duration>(shift));
    };
    clocks.monotonic = [this, held_up] {
      return MonoClock::now() + (monotonic_reads++ < 2 ? -held_up : held_up);
    };
  }
  HeldUpClocks(const HeldUpClocks&) = delete;
  HeldUpClocks& operator=(const HeldUpClocks&) = delete;

  ExchangeClocks clocks;
  std::vector<WallClock::time_point> wall_reads;
  int monotonic_reads = 0;
};

}  // namespace kestrave::testing
