/*
 * Answers UDP datagrams on the loopback interface with whatever a responder returns, from a thread
 * of its own. start() binds the socket and opens a wake pipe before the object exists, so the port
 * is known and requests can queue before the thread first polls. The destructor ends the thread
 * through that pipe. The static packet builders use none of this state, so responders may call
 * them freely from the server's thread.
 */
#include "support/fake_ntp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kestrave::testing {
namespace {

// From the NTP epoch (1900) to the Unix epoch (1970): 70 years with 17 leap days are 25,567 days
// of 86,400 seconds.
constexpr std::uint64_t UNIX_TO_NTP_SECONDS = 2'208'988'800;

// Most significant byte first, as NTP sends its fields: 0x01020304 is stored as 01 02 03 04. The
// packet must already reach byte `at` + 3, since indexing does not grow it.
void put_u32(std::vector<std::uint8_t>& packet, std::size_t at, std::uint32_t v) {
  packet[at] = static_cast<std::uint8_t>(v >> 24);
  packet[at + 1] = static_cast<std::uint8_t>(v >> 16);
  packet[at + 2] = static_cast<std::uint8_t>(v >> 8);
  packet[at + 3] = static_cast<std::uint8_t>(v);
}

}  // namespace

Result<std::unique_ptr<FakeNtpServer>> FakeNtpServer::start(int family, NtpResponder responder,
                                                            std::uint16_t port) {
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return Error::from_errno(errno);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(port);
    length = sizeof(*v6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(port);
    length = sizeof(*v4);
  }
  int pipe_fds[2];
  // The order matters. getsockname replaces the requested port with the bound one, which is how
  // port 0 becomes a real number, and the pipe comes last so that a failure at any step leaves
  // only `fd` to close.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(pipe_fds, O_CLOEXEC) != 0) {
    // Saved first because close() may overwrite errno.
    const int err = errno;
    close(fd);
    return Error("fake ntp server", Error::from_errno(err));
  }
  const std::uint16_t bound =
      ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<FakeNtpServer>(
      new FakeNtpServer(fd, pipe_fds[0], pipe_fds[1], family, bound, std::move(responder)));
}

FakeNtpServer::FakeNtpServer(int fd, int wake_read, int wake_write, int family, std::uint16_t port,
                             NtpResponder responder)
    : fd_(fd),
      wake_read_(wake_read),
      wake_write_(wake_write),
      family_(family),
      port_(port),
      responder_(std::move(responder)) {
  // Started in the body, once every member serve() uses has been initialised.
  thread_ = std::thread([this] { serve(); });
}

FakeNtpServer::~FakeNtpServer() {
  const char stop = 1;
  // Tried again when a signal interrupts it: serve() polls without a timeout, so without this byte
  // the join below could wait forever.
  while (write(wake_write_, &stop, 1) < 0 && errno == EINTR) {
  }
  // Joined before the descriptors are closed, so the thread never polls a closed or reused number.
  thread_.join();
  close(fd_);
  close(wake_read_);
  close(wake_write_);
}

std::string FakeNtpServer::host() const {
  return (family_ == AF_INET6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

void FakeNtpServer::serve() {
  std::array<std::uint8_t, 2048> buffer;
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the socket, so a stop wins over requests still waiting.
    if (fds[1].revents != 0) return;
    sockaddr_storage from{};
    socklen_t from_length = sizeof(from);
    // A datagram longer than the buffer is cut to 2048 bytes; an empty one gives 0, not an error,
    // and reaches the responder as an empty span.
    const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0) continue;
    // Counted before the responder runs, so requests left unanswered count too, and a client
    // holding its reply already finds its request in requests().
    requests_.fetch_add(1);
    const auto reply = responder_(std::span<const std::uint8_t>(buffer.data(), got));
    if (reply) {
      sendto(fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    }
  }
}

void FakeNtpServer::write_timestamp(std::vector<std::uint8_t>& packet, std::size_t at,
                                    std::chrono::system_clock::time_point t) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  const std::uint64_t seconds = static_cast<std::uint64_t>(ns / 1'000'000'000);
  const std::uint64_t nanos = static_cast<std::uint64_t>(ns % 1'000'000'000);
  put_u32(packet, at, static_cast<std::uint32_t>(seconds + UNIX_TO_NTP_SECONDS));
  // The fraction counts units of 2^-32 second: 500,000,000 ns becomes 2^31, or 0x80000000. `nanos`
  // is below 2^30, so the shift fits in 64 bits.
  put_u32(packet, at + 4, static_cast<std::uint32_t>((nanos << 32) / 1'000'000'000));
}

std::vector<std::uint8_t> FakeNtpServer::good_reply(std::span<const std::uint8_t> request,
                                                    std::chrono::nanoseconds server_ahead) {
  std::vector<std::uint8_t> reply(48, 0);
  reply[0] = 0x24;  // leap 0, version 4, mode 4 (server)
  reply[1] = 2;     // stratum
  reply[2] = 6;     // poll
  reply[3] = 0xEC;  // precision
  // The client's transmit timestamp (bytes 40 to 47) returns as the originate timestamp (bytes 24
  // to 31), by which a client matches a reply to its request. For a shorter request that field
  // stays zero.
  if (request.size() >= 48) {
    std::copy(request.begin() + 40, request.begin() + 48, reply.begin() + 24);  // originate
  }
  // One reading serves all three timestamps, so the server appears to spend no time between
  // receiving and sending.
  const auto now = std::chrono::system_clock::now() + server_ahead;
  write_timestamp(reply, 16, now);  // reference
  write_timestamp(reply, 32, now);  // receive
  write_timestamp(reply, 40, now);  // transmit
  return reply;
}

std::vector<std::uint8_t> FakeNtpServer::kiss_reply(std::span<const std::uint8_t> request,
                                                    std::array<std::uint8_t, 4> code) {
  // Starting from a good reply keeps the originate and the other timestamps valid, so only the
  // stratum and the identifier mark it as a kiss.
  std::vector<std::uint8_t> reply = good_reply(request);
  reply[1] = 0;                                             // stratum 0: a Kiss-o'-Death message
  std::copy(code.begin(), code.end(), reply.begin() + 12);  // the reference identifier
  return reply;
}

}  // namespace kestrave::testing
