#include <array>
#include <optional>

#include "ntp/address.h"
#include "ntp/exchange_times.h"
#include "ntp/ntp.h"
#include "ntp/ntp_packet.h"
#include "ntp/query_failure.h"
#include "ntp/socket_platform.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

// Room for extension fields or a MAC after the 48 bytes, so that a longer reply
// is read whole (and its first 48 bytes used) while a short one still shows as short.
constexpr std::size_t RECEIVE_BUFFER_SIZE = 1024;

Result<NtpSample> attempt(const SocketAddress& server, std::chrono::nanoseconds timeout,
                          const ExchangeClocks& clocks) {
  UdpSocket socket;  // closed on every return
  if (Status s = socket.open_bound(server.family()); !s) return s.error();
  if (Status s = socket.connect(server); !s) return s.error();
  if (Status s = socket.set_timeouts(timeout); !s) return s.error();

  // Each wall-clock read between two monotonic ones (see ExchangeTimes).
  const BracketedRead send_read = read_bracketed(clocks);
  const WallClock::time_point t1 = send_read.wall;
  const NtpTimestamp sent = to_ntp_timestamp(t1);
  const NtpPacket request = encode_request(sent);
  if (Status s = socket.send(request); !s) return s.error();

  std::array<std::uint8_t, RECEIVE_BUFFER_SIZE> buffer;
  Result<std::size_t> received = socket.receive(buffer);
  // Read at once, before any check: the checks' time is not the network's.
  const BracketedRead receive_read = read_bracketed(clocks);
  const WallClock::time_point t4 = receive_read.wall;
  if (!received) return received.error();
  const std::span<const std::uint8_t> datagram(buffer.data(), received.value());
  if (Status s = check_reply(datagram, sent); !s) return s.error();
  if (Status s = check_exchange_times(exchange_times(send_read, receive_read), timeout); !s) {
    return s.error();
  }

  const NtpReply reply = decode_reply(datagram);
  if (Status s = check_stratum(reply); !s) return s.error();
  Result<WallClock::time_point> t2 = from_ntp_timestamp(reply.receive, t1);
  if (!t2) return t2.error();
  Result<WallClock::time_point> t3 = from_ntp_timestamp(reply.transmit, t1);
  if (!t3) return t3.error();
  return NtpSample{
      .t1 = t1, .t2 = t2.value(), .t3 = t3.value(), .t4 = t4, .stratum = reply.stratum};
}

}  // namespace

Result<NtpSample> query_ntp(std::string_view host, std::chrono::nanoseconds timeout) {
  return query_ntp_with_clocks(host, timeout, ExchangeClocks{});
}

Result<NtpSample> query_ntp_with_clocks(std::string_view host, std::chrono::nanoseconds timeout,
                                        const ExchangeClocks& clocks) {
  Result<std::vector<SocketAddress>> servers = resolve_ntp_host(host);
  if (!servers) return servers.error();

  // Only the last failure is reported; an earlier one never stops the next attempt.
  std::optional<Error> last_error;
  for (const SocketAddress& server : servers.value()) {
    Result<NtpSample> sample = attempt(server, timeout, clocks);
    if (sample) return sample;
    last_error = sample.error();
  }
  if (last_error) return *last_error;
  return Error(texts::ALL_ADDRESSES_FAILED).with_kind(QueryFailure::NoAddressAnswered);
}

}  // namespace kestrave
