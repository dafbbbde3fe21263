/*
 * Checks the NTS packet layer from the sealing primitive upwards: AES-SIV, then extension fields,
 * then whole requests and replies. Requests are taken apart here with parse_extension_fields() and
 * siv_open(), while replies are built by the local reply() helper and handed to open_nts_reply().
 * The two directions use different keys, C2S for requests and S2C for replies, and the fixed nonce
 * and id make each packet repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "nts/nts_crypto.h"
#include "nts/nts_failures.h"
#include "nts/nts_packet.h"

namespace kestrave {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const char* text) {
  Bytes out;
  // Takes two digits at a time, so "0a10" gives the bytes 10 and 16. An odd digit at the end is
  // dropped, and std::stoi throws on a pair that does not start with a hex digit.
  for (const char* p = text; p[0] && p[1]; p += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return out;
}

const Bytes C2S(SIV_KEY_SIZE, 0x11);
const Bytes S2C(SIV_KEY_SIZE, 0x22);
const Bytes UID(UNIQUE_ID_SIZE, 0x33);
const Bytes NONCE(NTS_NONCE_SIZE, 0x44);

// Interoperation is shown against chronyd; here, that every change is caught.
TEST(NtsCrypto, AesSivRoundTripsAndRejectsAnyChange) {
  const Bytes key = hex("7f7e7d7c7b7a79787776757473727170404142434445464748494a4b4c4d4e4f");
  const Bytes ad = hex("00112233445566778899aabbccddeeff");
  const Bytes nonce = hex("09f911029d74e35bd84156c5635688c0");
  const Bytes plaintext = hex("7468697320697320736f6d6520706c61696e74657874");
  Result<Bytes> sealed = siv_seal(key, ad, nonce, plaintext);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed.value().size(), SIV_TAG_SIZE + plaintext.size());
  EXPECT_EQ(siv_open(key, ad, nonce, sealed.value()), plaintext);
  Bytes tampered = sealed.value();
  tampered.back() ^= 1;
  EXPECT_FALSE(siv_open(key, ad, nonce, tampered));
  // The associated data is not part of the sealed bytes, yet a change to it must make opening
  // fail: this is what protects the clear part of a packet.
  Bytes other_ad = ad;
  other_ad[0] ^= 1;
  EXPECT_FALSE(siv_open(key, other_ad, nonce, sealed.value()));
  EXPECT_FALSE(siv_open(S2C, ad, nonce, sealed.value()));
  // An empty plaintext is refused, so whoever calls siv_seal() must have something to seal.
  EXPECT_FALSE(siv_seal(key, ad, nonce, {}).ok());
}

TEST(NtsPacket, FieldsArePaddedToFourBytes) {
  Bytes packet;
  append_extension_field(packet, 0x0104, Bytes{1, 2, 3, 4, 5});
  // The length counts the 4-byte field header and the padding: 4 + 5 = 9, rounded up to 12. The
  // parser therefore cannot tell padding from content and gives back a body of 8 bytes, not 5.
  EXPECT_EQ(packet, (Bytes{0x01, 0x04, 0, 12, 1, 2, 3, 4, 5, 0, 0, 0}));
  Result<std::vector<ExtensionField>> fields = parse_extension_fields(packet, 0);
  ASSERT_TRUE(fields.ok());
  ASSERT_EQ(fields.value().size(), 1u);
  EXPECT_EQ(fields.value()[0].type, 0x0104);
  EXPECT_EQ(fields.value()[0].body.size(), 8u);
}

TEST(NtsPacket, MalformedFieldsAreRejected) {
  // In order: too short for a field header; a length of 2, smaller than the header itself; a
  // length of 6, not a multiple of four; a length of 12 with only 8 bytes there; and a length of
  // 0, with which a parser would never move forward.
  for (const Bytes& bytes : {Bytes{0, 1, 0}, Bytes{0, 1, 0, 2}, Bytes{0, 1, 0, 6, 0, 0},
                             Bytes{0, 1, 0, 12, 0, 0, 0, 0}, Bytes{0, 1, 0, 0}}) {
    EXPECT_FALSE(parse_extension_fields(bytes, 0).ok()) << bytes.size();
  }
}

TEST(NtsPacket, PlaceholdersRefillTheJarWithinTheBudget) {
  struct Case {
    std::size_t left;
    std::size_t cookie_size;
    std::size_t placeholders;
  };
  // With small cookies the expected count is 7 minus the cookies left, but at least 1: 5 left
  // gives 2, and both 6 and 7 left give 1. Larger cookies lower it, to 4 at 200 bytes and 1 at
  // 1000, and even 60000 does not bring it to 0.
  for (const Case& c : {Case{7, 100, 1}, Case{6, 100, 1}, Case{5, 100, 2}, Case{0, 100, 7},
                        Case{0, 200, 4}, Case{0, 1000, 1}, Case{0, 60000, 1}, Case{3, 4, 4}}) {
    EXPECT_EQ(placeholders_to_request(c.left, c.cookie_size), c.placeholders)
        << c.left << " left, cookies of " << c.cookie_size;
  }
}

NtpPacket header() {
  NtpPacket h{};
  h[0] = 0x23;
  // The header's last byte is not zero, so a request that lost the end of the header would fail
  // the comparison.
  h[47] = 0x5a;
  return h;
}

TEST(NtsPacket, RequestCarriesIdCookieAndSealedPlaceholders) {
  const Bytes cookie(100, 0x55);
  Result<Bytes> request = encode_nts_request(
      header(), {.unique_id = UID, .cookie = cookie, .placeholders = 3, .c2s_key = C2S, .nonce = NONCE});
  ASSERT_TRUE(request.ok()) << request.error().chain();
  const Bytes& r = request.value();
  EXPECT_TRUE(std::equal(r.begin(), r.begin() + 48, header().begin()));
  Result<std::vector<ExtensionField>> fields = parse_extension_fields(r, NTP_PACKET_SIZE);
  ASSERT_TRUE(fields.ok());
  ASSERT_EQ(fields.value().size(), 3u);
  EXPECT_EQ(fields.value()[0].type, EF_UNIQUE_IDENTIFIER);
  EXPECT_EQ(Bytes(fields.value()[0].body.begin(), fields.value()[0].body.end()), UID);
  EXPECT_EQ(fields.value()[1].type, EF_NTS_COOKIE);
  EXPECT_EQ(Bytes(fields.value()[1].body.begin(), fields.value()[1].body.end()), cookie);
  const ExtensionField& auth = fields.value()[2];
  EXPECT_EQ(auth.type, EF_NTS_AUTHENTICATOR);
  // Nonce length, ciphertext length, nonce, then the sealed placeholders.
  ASSERT_GE(auth.body.size(), 4u + NTS_NONCE_SIZE);
  EXPECT_EQ(auth.body[1], NTS_NONCE_SIZE);
  // The length is big-endian. Three placeholders of 4 + 100 bytes make 312, and the 16-byte SIV
  // tag brings that to 328, stored as 0x01 0x48. Reading it matters because the field's body may
  // end in padding, which must not go to siv_open().
  const std::size_t sealed_size = static_cast<std::size_t>(auth.body[2] << 8 | auth.body[3]);
  // The associated data is everything before the authenticator field, so it must stop at the
  // field's own offset and not at its body.
  std::optional<Bytes> plaintext =
      siv_open(C2S, std::span(r).first(auth.offset), auth.body.subspan(4, NTS_NONCE_SIZE),
               auth.body.subspan(4 + NTS_NONCE_SIZE, sealed_size));
  ASSERT_TRUE(plaintext);
  Result<std::vector<ExtensionField>> inner = parse_extension_fields(*plaintext, 0);
  ASSERT_TRUE(inner.ok());
  ASSERT_EQ(inner.value().size(), 3u);
  for (const ExtensionField& f : inner.value()) {
    EXPECT_EQ(f.type, EF_COOKIE_PLACEHOLDER);
    EXPECT_EQ(f.body.size(), cookie.size());
  }
}

TEST(NtsPacket, ACookieTooLargeForADatagramFails) {
  // The cookie alone fills the largest datagram, which leaves no room for the header and the other
  // fields.
  const Bytes cookie(MAX_DATAGRAM_SIZE, 1);
  Result<Bytes> request = encode_nts_request(
      header(), {.unique_id = UID, .cookie = cookie, .placeholders = 1, .c2s_key = C2S, .nonce = NONCE});
  EXPECT_FALSE(request.ok());
  // A placeholder is as large as the cookie it stands for. One cookie and one placeholder take
  // about 60000 bytes and fit; a second placeholder makes about 90000, more than a UDP datagram
  // can hold.
  const Bytes fits(30000, 1);
  EXPECT_FALSE(encode_nts_request(header(), {.unique_id = UID, .cookie = fits, .placeholders = 2,
                                             .c2s_key = C2S, .nonce = NONCE})
                   .ok());
  EXPECT_TRUE(encode_nts_request(header(), {.unique_id = UID, .cookie = fits, .placeholders = 1,
                                            .c2s_key = C2S, .nonce = NONCE})
                  .ok());
}

// A server's reply: header, our Unique Identifier, then the authenticator over
// both with `cookies` sealed inside.
Bytes reply(const std::vector<Bytes>& cookies, const Bytes& uid = UID, const Bytes& key = S2C) {
  NtpPacket h = header();
  h[0] = 0x24;
  h[1] = 2;
  Bytes packet(h.begin(), h.end());
  append_extension_field(packet, EF_UNIQUE_IDENTIFIER, uid);
  Bytes plaintext;
  for (const Bytes& c : cookies) append_extension_field(plaintext, EF_NTS_COOKIE, c);
  // Sealing must come after the id is appended and before the authenticator is, because `packet`
  // as it stands here is the associated data. `cookies` must not be empty, since siv_seal()
  // refuses an empty plaintext.
  Result<Bytes> sealed = siv_seal(key, packet, NONCE, plaintext);
  EXPECT_TRUE(sealed.ok());
  Bytes body = {0, static_cast<std::uint8_t>(NONCE.size()),
                static_cast<std::uint8_t>(sealed.value().size() >> 8),
                static_cast<std::uint8_t>(sealed.value().size())};
  body.insert(body.end(), NONCE.begin(), NONCE.end());
  body.insert(body.end(), sealed.value().begin(), sealed.value().end());
  append_extension_field(packet, EF_NTS_AUTHENTICATOR, body);
  return packet;
}

TEST(NtsPacket, AVerifiedReplyGivesItsCookies) {
  // The cookie sizes are multiples of four on purpose: padding would come back as part of the
  // cookie and the comparison below would fail.
  Result<std::vector<Bytes>> cookies = open_nts_reply(reply({Bytes(8, 1), Bytes(12, 2)}), UID, S2C);
  ASSERT_TRUE(cookies.ok()) << cookies.error().chain();
  EXPECT_EQ(cookies.value(), (std::vector<Bytes>{Bytes(8, 1), Bytes(12, 2)}));
  // Fields after the authenticator are not covered by it and are ignored.
  Bytes trailing = reply({Bytes(8, 1)});
  append_extension_field(trailing, EF_NTS_COOKIE, Bytes(8, 9));
  Result<std::vector<Bytes>> only_sealed = open_nts_reply(trailing, UID, S2C);
  ASSERT_TRUE(only_sealed.ok());
  EXPECT_EQ(only_sealed.value(), (std::vector<Bytes>{Bytes(8, 1)}));
}

TEST(NtsPacket, NothingUnverifiedPasses) {
  const Bytes good = reply({Bytes(8, 1)});
  // The reply carrying this id is sealed correctly with S2C, so only the comparison with the
  // request's id can reject it.
  Bytes other_uid = UID;
  other_uid[0] ^= 1;
  Bytes plain(good.begin(), good.begin() + 48);
  Bytes id_only = plain;
  append_extension_field(id_only, EF_UNIQUE_IDENTIFIER, UID);
  struct Case {
    const char* what;
    Bytes datagram;
  };
  std::vector<Case> cases = {
      {"plain reply", plain},
      {"no authenticator", id_only},
      {"another request's id", reply({Bytes(8, 1)}, other_uid)},
      {"sealed with another key", reply({Bytes(8, 1)}, UID, C2S)},
      {"cut short", Bytes(good.begin(), good.end() - 4)},
  };
  // One position for each part of the reply: 1 and 40 lie in the 48-byte header, 60 in the id,
  // whose body starts at 48 + 4 = 52, and the last byte in the authenticator.
  for (std::size_t at : {std::size_t{1}, std::size_t{40}, std::size_t{60}, good.size() - 1}) {
    Bytes flipped = good;
    flipped[at] ^= 0x01;
    cases.push_back({"one bit changed", flipped});
  }
  for (const Case& c : cases) {
    Result<std::vector<Bytes>> r = open_nts_reply(c.datagram, UID, S2C);
    ASSERT_FALSE(r.ok()) << c.what;
    // Every case must give the same message, whether the reply was plain, malformed or wrongly
    // sealed.
    EXPECT_EQ(r.error().message(), NTS_NOT_AUTHENTICATED) << c.what;
  }
}

TEST(NtsPacket, NakIsAKissThatEchoesOurId) {
  Bytes nak(48, 0);
  // Byte 1, the stratum, stays 0, which marks a kiss, and bytes 12 to 15 hold its code. Each
  // variant below breaks just one condition: the id, the code, the stratum, or the presence of the
  // id field.
  nak[0] = 0x24;
  nak[12] = 'N';
  nak[13] = 'T';
  nak[14] = 'S';
  nak[15] = 'N';
  append_extension_field(nak, EF_UNIQUE_IDENTIFIER, UID);
  EXPECT_TRUE(is_nts_nak(nak, UID));
  Bytes other_uid = UID;
  other_uid[5] ^= 1;
  EXPECT_FALSE(is_nts_nak(nak, other_uid));
  Bytes rate = nak;
  rate[12] = 'R';
  EXPECT_FALSE(is_nts_nak(rate, UID));
  Bytes stratum = nak;
  stratum[1] = 2;
  EXPECT_FALSE(is_nts_nak(stratum, UID));
  EXPECT_FALSE(is_nts_nak(Bytes(nak.begin(), nak.begin() + 48), UID));
}

}  // namespace
}  // namespace kestrave
