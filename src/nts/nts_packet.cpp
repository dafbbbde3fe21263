#include "nts/nts_packet.h"

#include <algorithm>

#include "nts/ke_records.h"
#include "nts/nts_crypto.h"
#include "nts/nts_failures.h"

namespace kestrave {
namespace {

constexpr std::size_t EF_HEADER_SIZE = 4;

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

Error not_authenticated(const char* detail) {
  return Error(NTS_NOT_AUTHENTICATED, Error(detail));
}

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The Unique Identifier among `fields`, before `end` when given.
bool echoes(const std::vector<ExtensionField>& fields, std::span<const std::uint8_t> unique_id,
            std::size_t end) {
  return std::any_of(fields.begin(), fields.end(), [&](const ExtensionField& f) {
    return f.type == EF_UNIQUE_IDENTIFIER && f.offset < end &&
           same(f.body.first(std::min(f.body.size(), unique_id.size())), unique_id) &&
           f.body.size() == padded(unique_id.size());
  });
}

}  // namespace

void append_extension_field(std::vector<std::uint8_t>& packet, std::uint16_t type,
                            std::span<const std::uint8_t> body) {
  put16(packet, type);
  put16(packet, EF_HEADER_SIZE + padded(body.size()));
  packet.insert(packet.end(), body.begin(), body.end());
  packet.resize(packet.size() + padded(body.size()) - body.size(), 0);
}

Result<std::vector<ExtensionField>> parse_extension_fields(std::span<const std::uint8_t> bytes,
                                                           std::size_t from) {
  std::vector<ExtensionField> fields;
  std::size_t at = from;
  while (at < bytes.size()) {
    if (bytes.size() - at < EF_HEADER_SIZE) return Error("extension field cut short");
    const std::size_t length = read16(bytes, at + 2);
    if (length < EF_HEADER_SIZE || length % 4 != 0 || length > bytes.size() - at)
      return Error("extension field of bad length");
    fields.push_back({read16(bytes, at), at,
                      bytes.subspan(at + EF_HEADER_SIZE, length - EF_HEADER_SIZE)});
    at += length;
  }
  return fields;
}

std::size_t placeholders_to_request(std::size_t cookies_left, std::size_t cookie_size) {
  const std::size_t wanted = cookies_left + 1 >= COOKIE_JAR_CAPACITY
                                 ? 1
                                 : COOKIE_JAR_CAPACITY - 1 - cookies_left;
  const std::size_t field = EF_HEADER_SIZE + padded(cookie_size);
  const std::size_t budget = COOKIE_BYTES_PER_REQUEST > field
                                 ? (COOKIE_BYTES_PER_REQUEST - field) / field
                                 : 0;
  return std::max<std::size_t>(1, std::min(wanted, budget));
}

Result<std::vector<std::uint8_t>> encode_nts_request(const NtpPacket& header,
                                                     const NtsRequestParts& parts) {
  const std::size_t cookie_field = EF_HEADER_SIZE + padded(parts.cookie.size());
  const std::size_t plaintext_size = parts.placeholders * cookie_field;
  const std::size_t size = header.size() + EF_HEADER_SIZE + padded(parts.unique_id.size()) +
                           cookie_field + EF_HEADER_SIZE + 4 + padded(parts.nonce.size()) +
                           padded(SIV_TAG_SIZE + plaintext_size);
  if (parts.placeholders == 0 || parts.cookie.empty() || parts.cookie.size() > MAX_COOKIE_SIZE ||
      size > MAX_DATAGRAM_SIZE) {
    return Error(NTS_KEY_EXCHANGE_FAILED, Error("cookie too large for a datagram"));
  }

  std::vector<std::uint8_t> packet(header.begin(), header.end());
  packet.reserve(size);
  append_extension_field(packet, EF_UNIQUE_IDENTIFIER, parts.unique_id);
  append_extension_field(packet, EF_NTS_COOKIE, parts.cookie);

  std::vector<std::uint8_t> plaintext;
  plaintext.reserve(plaintext_size);
  const std::vector<std::uint8_t> zeros(parts.cookie.size(), 0);
  for (std::size_t i = 0; i < parts.placeholders; ++i)
    append_extension_field(plaintext, EF_COOKIE_PLACEHOLDER, zeros);

  Result<std::vector<std::uint8_t>> sealed =
      siv_seal(parts.c2s_key, packet, parts.nonce, plaintext);
  if (!sealed) return sealed.error();

  std::vector<std::uint8_t> body;
  put16(body, parts.nonce.size());
  put16(body, sealed.value().size());
  body.insert(body.end(), parts.nonce.begin(), parts.nonce.end());
  body.resize(padded(body.size()), 0);
  body.insert(body.end(), sealed.value().begin(), sealed.value().end());
  append_extension_field(packet, EF_NTS_AUTHENTICATOR, body);
  return packet;
}

Result<std::vector<std::vector<std::uint8_t>>> open_nts_reply(
    std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> unique_id,
    std::span<const std::uint8_t> s2c_key) {
  if (datagram.size() < NTP_PACKET_SIZE) return not_authenticated("reply too short");
  Result<std::vector<ExtensionField>> fields = parse_extension_fields(datagram, NTP_PACKET_SIZE);
  if (!fields) return Error(NTS_NOT_AUTHENTICATED, fields.error());
  const auto auth = std::find_if(fields.value().begin(), fields.value().end(),
                                 [](const ExtensionField& f) { return f.type == EF_NTS_AUTHENTICATOR; });
  if (auth == fields.value().end()) return not_authenticated("no authenticator");
  if (!echoes(fields.value(), unique_id, auth->offset))
    return not_authenticated("unique identifier missing or not ours");

  const std::span<const std::uint8_t> body = auth->body;
  if (body.size() < 4) return not_authenticated("authenticator cut short");
  const std::size_t nonce_size = read16(body, 0);
  const std::size_t ciphertext_size = read16(body, 2);
  if (4 + padded(nonce_size) + padded(ciphertext_size) > body.size())
    return not_authenticated("authenticator cut short");
  const auto nonce = body.subspan(4, nonce_size);
  const auto ciphertext = body.subspan(4 + padded(nonce_size), ciphertext_size);
  std::optional<std::vector<std::uint8_t>> plaintext =
      siv_open(s2c_key, datagram.first(auth->offset), nonce, ciphertext);
  if (!plaintext) return not_authenticated("authenticator does not verify");

  Result<std::vector<ExtensionField>> inner = parse_extension_fields(*plaintext, 0);
  if (!inner) return Error(NTS_NOT_AUTHENTICATED, inner.error());
  std::vector<std::vector<std::uint8_t>> cookies;
  for (const ExtensionField& f : inner.value()) {
    if (f.type != EF_NTS_COOKIE || f.body.empty() || f.body.size() > MAX_COOKIE_SIZE) continue;
    if (cookies.size() < COOKIE_JAR_CAPACITY) cookies.emplace_back(f.body.begin(), f.body.end());
  }
  return cookies;
}

bool is_nts_nak(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> unique_id) {
  static constexpr std::uint8_t NTSN[] = {'N', 'T', 'S', 'N'};
  if (datagram.size() < NTP_PACKET_SIZE || datagram[1] != 0 ||
      !same(datagram.subspan(12, 4), NTSN)) {
    return false;
  }
  Result<std::vector<ExtensionField>> fields = parse_extension_fields(datagram, NTP_PACKET_SIZE);
  return fields && echoes(fields.value(), unique_id, datagram.size());
}

}  // namespace kestrave
