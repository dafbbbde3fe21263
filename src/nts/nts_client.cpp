#include "nts/nts_client.h"

#include <array>
#include <optional>
#include <vector>

#include "ntp/address.h"
#include "ntp/datagram_exchange.h"
#include "ntp/exchange_times.h"
#include "ntp/ntp_packet.h"
#include "ntp/socket_platform.h"
#include "nts/cookie_jar.h"
#include "nts/key_exchange.h"
#include "nts/nts_crypto.h"
#include "nts/nts_failures.h"
#include "nts/nts_packet.h"

namespace kestrave {

struct NtsClient::ServerState {
  struct Session {
    NtsKeys keys;
    CookieJar cookies;
    std::string ntp_host;  // "name:port" of the NTP server the key exchange named
  };
  std::timed_mutex lock;
  std::optional<Session> session;
  std::uint64_t generation = 0;  // counts sessions, so a late reply fills no newer jar
  int key_exchanges = 0;
};

namespace {

// What one NTP exchange with a cookie came to.
struct Outcome {
  std::optional<Result<NtpSample>> sample;
  std::vector<std::vector<std::uint8_t>> fresh_cookies;
  bool nak = false;
};

struct Ticket {
  std::vector<std::uint8_t> cookie;
  std::size_t placeholders = 1;
  NtsKeys keys;
  std::string ntp_host;
  std::uint64_t generation = 0;
};

Outcome attempt(const SocketAddress& server, const Ticket& ticket, std::chrono::nanoseconds timeout,
                const ExchangeClocks& clocks) {
  Outcome outcome;
  const auto fail = [&](Error e) {
    outcome.sample = Result<NtpSample>(std::move(e));
    return outcome;
  };
  std::array<std::uint8_t, UNIQUE_ID_SIZE> unique_id;
  std::array<std::uint8_t, NTS_NONCE_SIZE> nonce;
  if (Status s = random_bytes(unique_id); !s) return fail(s.error());
  if (Status s = random_bytes(nonce); !s) return fail(s.error());

  UdpSocket socket;
  if (Status s = open_exchange_socket(socket, server, timeout); !s) return fail(s.error());

  // The request is sealed before the clock is read: its time would otherwise
  // count as network delay. The transmit timestamp is not the time but a random
  // value that the reply must echo.
  NtpTimestamp sent;
  if (Status s = random_bytes({reinterpret_cast<std::uint8_t*>(&sent), sizeof(sent)}); !s)
    return fail(s.error());
  Result<std::vector<std::uint8_t>> request =
      encode_nts_request(encode_request(sent), {.unique_id = unique_id,
                                                .cookie = ticket.cookie,
                                                .placeholders = ticket.placeholders,
                                                .c2s_key = ticket.keys.c2s,
                                                .nonce = nonce});
  if (!request) return fail(request.error());

  std::vector<std::uint8_t> buffer(MAX_DATAGRAM_SIZE);
  Result<TimedReply> received =
      send_and_receive(socket, read_bracketed(clocks), request.value(), buffer, clocks);
  if (!received) return fail(received.error());
  const std::span<const std::uint8_t> datagram(buffer.data(), received.value().size);
  if (Status s = check_reply(datagram, sent); !s) return fail(s.error());
  if (is_nts_nak(datagram, unique_id)) {
    outcome.nak = true;
    return fail(Error(NTS_NAK));
  }
  Result<std::vector<std::vector<std::uint8_t>>> cookies =
      open_nts_reply(datagram, unique_id, ticket.keys.s2c);
  if (!cookies) return fail(cookies.error());
  outcome.fresh_cookies = std::move(cookies).value();

  const ExchangeTimes& times = received.value().times;
  if (Status s = check_exchange_times(times, timeout); !s) return fail(s.error());
  const WallClock::time_point t1 = times.sent;
  const NtpReply reply = decode_reply(datagram);
  if (Status s = check_stratum(reply); !s) return fail(s.error());
  Result<WallClock::time_point> t2 = from_ntp_timestamp(reply.receive, t1);
  if (!t2) return fail(t2.error());
  Result<WallClock::time_point> t3 = from_ntp_timestamp(reply.transmit, t1);
  if (!t3) return fail(t3.error());
  outcome.sample = NtpSample{.t1 = t1,
                             .t2 = t2.value(),
                             .t3 = t3.value(),
                             .t4 = times.received,
                             .stratum = reply.stratum,
                             .authenticated = true,
                             .server = server_clock_info(reply, t1),
                             .local_precision_s = clocks.precision()};
  return outcome;
}

}  // namespace

NtsClient::NtsClient() = default;
NtsClient::~NtsClient() = default;

std::shared_ptr<NtsClient::ServerState> NtsClient::state_for(std::string_view host) {
  std::lock_guard guard(servers_lock_);
  auto found = servers_.find(host);
  if (found == servers_.end())
    found = servers_.emplace(std::string(host), std::make_shared<ServerState>()).first;
  return found->second;
}

NtsClient::Holding NtsClient::holding(std::string_view host) {
  const std::shared_ptr<ServerState> state = state_for(host);
  std::lock_guard guard(state->lock);
  return {state->session.has_value(), state->session ? state->session->cookies.size() : 0,
          state->key_exchanges};
}

Result<NtpSample> NtsClient::query(std::string_view host, std::chrono::nanoseconds timeout,
                                   const ExchangeClocks& clocks) {
  Result<NtsServerName> server = parse_nts_host(host);
  if (!server) return server.error();
  const std::shared_ptr<ServerState> state = state_for(host);

  // Under the server's lock: keys when none are left, then one cookie out of the jar.
  Ticket ticket;
  {
    std::unique_lock guard(state->lock, std::defer_lock);
    // Against the system clock: libstdc++ waits on the steady clock with
    // pthread_mutex_clocklock, which the thread sanitizer does not follow, and a
    // clock step only stretches or shortens this one wait.
    const auto deadline = std::chrono::system_clock::now() +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout);
    if (!guard.try_lock_until(deadline))
      return Error(NTS_KEY_EXCHANGE_FAILED, Error("another query is still negotiating keys"));
    if (!state->session || state->session->cookies.empty()) {
      state->session.reset();
      Result<KeyExchange> exchange =
          run_key_exchange(server.value(), std::chrono::steady_clock::now() + timeout);
      if (!exchange) return exchange.error();
      KeyExchange& ke = exchange.value();
      ServerState::Session session{std::move(ke.keys), {}, {}};
      for (auto& cookie : ke.response.cookies) session.cookies.add(std::move(cookie));
      session.ntp_host = host_with_port(ke.response.ntp_server.value_or(server.value().name),
                                        ke.response.ntp_port.value_or(NTP_PORT));
      state->session = std::move(session);
      ++state->generation;
      ++state->key_exchanges;
    }
    ticket.cookie = *state->session->cookies.take();
    ticket.placeholders =
        placeholders_to_request(state->session->cookies.size(), ticket.cookie.size());
    ticket.keys = state->session->keys;
    ticket.ntp_host = state->session->ntp_host;
    ticket.generation = state->generation;
  }

  Result<std::vector<SocketAddress>> addresses = resolve_ntp_host(ticket.ntp_host);
  if (!addresses) return addresses.error();
  // One cookie per attempt would empty the jar on a server with many dead
  // addresses: the cookie goes to the first address only, as the NTP server
  // record names one server.
  Outcome outcome = attempt(addresses.value().front(), ticket, timeout, clocks);

  {
    std::lock_guard guard(state->lock);
    if (state->session && state->generation == ticket.generation) {
      if (outcome.nak) {
        state->session.reset();
      } else {
        for (auto& cookie : outcome.fresh_cookies) state->session->cookies.add(std::move(cookie));
      }
    }
  }
  return std::move(*outcome.sample);
}

NtsClient& program_nts_client() {
  static NtsClient client;
  return client;
}

}  // namespace kestrave
