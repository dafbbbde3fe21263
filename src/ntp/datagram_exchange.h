#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "error/error.h"
#include "ntp/exchange_times.h"
#include "ntp/socket_platform.h"

namespace kestrave {

// The one way a request goes out and its reply comes in, for the plain and the
// secured exchange alike, so that both take t1 and t4 the same way.

// Opens `socket` for one exchange with `server`: bound, connected, each send and
// receive limited to `timeout`, the system's time stamps asked for.
Status open_exchange_socket(UdpSocket& socket, const SocketAddress& server,
                            std::chrono::nanoseconds timeout);

struct TimedReply {
  std::size_t size = 0;  // bytes of the reply in the buffer
  ExchangeTimes times;
};

// Sends `request`, made just after `send_read`, and receives one datagram into
// `buffer`. The reply is not checked; its times are (check_exchange_times) once
// the reply has proved to be the answer to this request.
Result<TimedReply> send_and_receive(UdpSocket& socket, const BracketedRead& send_read,
                                    std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> buffer, const ExchangeClocks& clocks);

}  // namespace kestrave
