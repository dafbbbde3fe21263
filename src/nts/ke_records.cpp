#include "nts/ke_records.h"

#include "nts/nts_failures.h"

namespace kestrave {
namespace {

constexpr std::uint16_t CRITICAL = 0x8000;
constexpr std::uint16_t END_OF_MESSAGE = 0;
constexpr std::uint16_t NEXT_PROTOCOL = 1;
constexpr std::uint16_t ERROR_RECORD = 2;
constexpr std::uint16_t WARNING_RECORD = 3;
constexpr std::uint16_t AEAD_ALGORITHM = 4;
constexpr std::uint16_t NEW_COOKIE = 5;
constexpr std::uint16_t NTP_SERVER = 6;
constexpr std::uint16_t NTP_PORT_RECORD = 7;
constexpr std::size_t HEADER_SIZE = 4;
constexpr std::size_t MAX_SERVER_NAME = 255;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void append_record(std::vector<std::uint8_t>& out, std::uint16_t type,
                   std::initializer_list<std::uint16_t> values) {
  out.push_back(static_cast<std::uint8_t>(type >> 8));
  out.push_back(static_cast<std::uint8_t>(type));
  const std::size_t length = values.size() * 2;
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  for (std::uint16_t v : values) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
}

Error failed(std::string detail) { return Error(NTS_KEY_EXCHANGE_FAILED, Error(std::move(detail))); }

}  // namespace

std::vector<std::uint8_t> encode_ke_request() {
  std::vector<std::uint8_t> out;
  append_record(out, CRITICAL | NEXT_PROTOCOL, {NTS_PROTOCOL_NTPV4});
  append_record(out, CRITICAL | AEAD_ALGORITHM, {AEAD_AES_SIV_CMAC_256});
  append_record(out, CRITICAL | END_OF_MESSAGE, {});
  return out;
}

bool ke_response_complete(std::span<const std::uint8_t> received) {
  std::size_t at = 0;
  while (received.size() - at >= HEADER_SIZE) {
    const std::uint16_t type = read16(received, at) & ~CRITICAL;
    const std::size_t end = at + HEADER_SIZE + read16(received, at + 2);
    if (end > MAX_KE_RESPONSE_SIZE) return true;
    if (end > received.size()) return false;
    if (type == END_OF_MESSAGE) return true;
    at = end;
  }
  return false;
}

Result<KeResponse> decode_ke_response(std::span<const std::uint8_t> response) {
  KeResponse result;
  bool protocol_seen = false;
  bool algorithm_seen = false;
  bool ended = false;
  std::size_t at = 0;
  while (!ended) {
    if (response.size() - at < HEADER_SIZE) return failed("answer ends before End of Message");
    const std::uint16_t raw_type = read16(response, at);
    const std::uint16_t type = raw_type & ~CRITICAL;
    const std::size_t length = read16(response, at + 2);
    if (at + HEADER_SIZE + length > MAX_KE_RESPONSE_SIZE) return failed("answer too long");
    if (response.size() - at - HEADER_SIZE < length)
      return failed("record runs past the end of the answer");
    const std::span<const std::uint8_t> body = response.subspan(at + HEADER_SIZE, length);
    at += HEADER_SIZE + length;

    switch (type) {
      case END_OF_MESSAGE:
        if (!body.empty()) return failed("End of Message with a body");
        ended = true;
        break;
      case NEXT_PROTOCOL:
        if (protocol_seen) return failed("two Next Protocol records");
        protocol_seen = true;
        if (body.empty())
          return Error(NTS_KEY_EXCHANGE_REFUSED, Error("the server offers no protocol"));
        if (body.size() != 2 || read16(body, 0) != NTS_PROTOCOL_NTPV4)
          return failed("the server chose a protocol other than NTPv4");
        break;
      case ERROR_RECORD:
        return Error(NTS_KEY_EXCHANGE_REFUSED,
                     Error("error record " + (body.size() == 2 ? std::to_string(read16(body, 0))
                                                                : std::string("(malformed)"))));
      case WARNING_RECORD:
        return Error(NTS_KEY_EXCHANGE_REFUSED,
                     Error("warning record " + (body.size() == 2 ? std::to_string(read16(body, 0))
                                                                  : std::string("(malformed)"))));
      case AEAD_ALGORITHM:
        if (algorithm_seen) return failed("two AEAD Algorithm records");
        algorithm_seen = true;
        if (body.size() != 2 || read16(body, 0) != AEAD_AES_SIV_CMAC_256)
          return Error(NTS_NO_COMMON_ALGORITHM,
                       Error(body.empty() ? "the server accepts none of ours"
                                          : "the server chose an algorithm not offered"));
        break;
      case NEW_COOKIE:
        if (body.empty()) return failed("empty cookie");
        if (body.size() > MAX_COOKIE_SIZE) return failed("cookie too long for a datagram");
        if (result.cookies.size() < COOKIE_JAR_CAPACITY)
          result.cookies.emplace_back(body.begin(), body.end());
        break;
      case NTP_SERVER: {
        if (result.ntp_server) return failed("two NTPv4 Server records");
        if (body.empty() || body.size() > MAX_SERVER_NAME) return failed("bad NTPv4 server name");
        std::string name(body.begin(), body.end());
        for (char c : name) {
          if (c <= ' ' || c > '~' || c == '/') return failed("bad NTPv4 server name");
        }
        result.ntp_server = std::move(name);
        break;
      }
      case NTP_PORT_RECORD:
        if (result.ntp_port) return failed("two NTPv4 Port records");
        if (body.size() != 2 || read16(body, 0) == 0) return failed("bad NTPv4 port");
        result.ntp_port = read16(body, 0);
        break;
      default:
        if (raw_type & CRITICAL) return failed("unknown critical record " + std::to_string(type));
        break;  // unknown and not critical: ignored
    }
  }
  if (at != response.size()) return failed("data after End of Message");
  if (!protocol_seen) return failed("no Next Protocol record");
  if (!algorithm_seen)
    return Error(NTS_NO_COMMON_ALGORITHM, Error("the server names no algorithm"));
  if (result.cookies.empty()) return failed("no cookies");
  return result;
}

}  // namespace kestrave
