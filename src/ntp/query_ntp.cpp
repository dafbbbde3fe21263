#include <array>
#include <optional>

#include "ntp/address.h"
#include "ntp/datagram_exchange.h"
#include "ntp/exchange_times.h"
#include "ntp/ntp.h"
#include "ntp/ntp_packet.h"
#include "ntp/query_failure.h"
#include "text/program_texts.h"

namespace kestrave {
namespace {

// Room for extension fields or a MAC after the 48 bytes, so that a longer reply
// is read whole (and its first 48 bytes used) while a short one still shows as short.
constexpr std::size_t RECEIVE_BUFFER_SIZE = 1024;

Result<NtpSample> attempt(const SocketAddress& server, std::chrono::nanoseconds timeout,
                          const ExchangeClocks& clocks) {
  UdpSocket socket;  // closed on every return
  if (Status s = open_exchange_socket(socket, server, timeout); !s) return s.error();

  // The request carries this read; t1 is the system's stamp of its departure
  // where there is one.
  const BracketedRead send_read = read_bracketed(clocks);
  const NtpTimestamp sent = to_ntp_timestamp(send_read.wall);
  const NtpPacket request = encode_request(sent);
  std::array<std::uint8_t, RECEIVE_BUFFER_SIZE> buffer;
  Result<TimedReply> received = send_and_receive(socket, send_read, request, buffer, clocks);
  if (!received) return received.error();
  const std::span<const std::uint8_t> datagram(buffer.data(), received.value().size);
  if (Status s = check_reply(datagram, sent); !s) return s.error();
  const ExchangeTimes& times = received.value().times;
  if (Status s = check_exchange_times(times, timeout); !s) return s.error();

  const NtpReply reply = decode_reply(datagram);
  if (Status s = check_stratum(reply); !s) return s.error();
  const WallClock::time_point t1 = times.sent;
  Result<WallClock::time_point> t2 = from_ntp_timestamp(reply.receive, t1);
  if (!t2) return t2.error();
  Result<WallClock::time_point> t3 = from_ntp_timestamp(reply.transmit, t1);
  if (!t3) return t3.error();
  return NtpSample{.t1 = t1,
                   .t2 = t2.value(),
                   .t3 = t3.value(),
                   .t4 = times.received,
                   .stratum = reply.stratum,
                   .server = server_clock_info(reply, t1),
                   .local_precision_s = clocks.precision()};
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
