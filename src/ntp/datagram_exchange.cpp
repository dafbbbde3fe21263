#include "ntp/datagram_exchange.h"

namespace kestrave {

Status open_exchange_socket(UdpSocket& socket, const SocketAddress& server,
                            std::chrono::nanoseconds timeout) {
  if (Status s = socket.open_bound(server.family()); !s) return s;
  // Early: the system may take a moment to start stamping arrivals.
  socket.request_time_stamps();
  if (Status s = socket.connect(server); !s) return s;
  return socket.set_timeouts(timeout);
}

Result<TimedReply> send_and_receive(UdpSocket& socket, const BracketedRead& send_read,
                                    std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> buffer, const ExchangeClocks& clocks) {
  if (Status s = socket.send(request); !s) return s.error();
  Result<ReceivedDatagram> received = socket.receive(buffer);
  // At once, before anything else: where the system gives no stamps this read is t4.
  const BracketedRead receive_read = read_bracketed(clocks);
  if (!received) return received.error();
  // The request left before its reply came, so its stamp is queued by now if the
  // system stamps departures at all: asking never waits.
  const KernelStamps kernel{.departure = socket.departure_stamp(),
                            .arrival = received.value().arrival};
  return TimedReply{.size = received.value().size,
                    .times = exchange_times(send_read, receive_read, kernel)};
}

}  // namespace kestrave
