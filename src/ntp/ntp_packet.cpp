#include "ntp/ntp_packet.h"

#include <limits>
#include <string>

#include "ntp/query_failure.h"

namespace kestrave {
namespace {

constexpr std::int64_t ERA_SECONDS = std::int64_t{1} << 32;

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

void write_u32(NtpPacket& packet, std::size_t at, std::uint32_t value) {
  packet[at] = static_cast<std::uint8_t>(value >> 24);
  packet[at + 1] = static_cast<std::uint8_t>(value >> 16);
  packet[at + 2] = static_cast<std::uint8_t>(value >> 8);
  packet[at + 3] = static_cast<std::uint8_t>(value);
}

NtpTimestamp read_timestamp(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {read_u32(bytes, at), read_u32(bytes, at + 4)};
}

}  // namespace

NtpTimestamp to_ntp_timestamp(WallClock::time_point t) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  if (since_epoch.count() < 0) return {static_cast<std::uint32_t>(NTP_UNIX_OFFSET), 0};
  const std::uint64_t ns = static_cast<std::uint64_t>(since_epoch.count());
  const std::uint64_t seconds = ns / NANOS_PER_SECOND + NTP_UNIX_OFFSET;
  const std::uint64_t nanos = ns % NANOS_PER_SECOND;
  return {static_cast<std::uint32_t>(seconds),  // modulo 2^32: the era wraps
          static_cast<std::uint32_t>((nanos << 32) / NANOS_PER_SECOND)};
}

Result<WallClock::time_point> from_ntp_timestamp(NtpTimestamp ts, WallClock::time_point reference) {
  using std::chrono::nanoseconds;
  // The reference in NTP seconds, counted from the start of era 0 (1900).
  const std::int64_t reference_ntp =
      floor_div(std::chrono::duration_cast<nanoseconds>(reference.time_since_epoch()).count(),
                NANOS_PER_SECOND) +
      static_cast<std::int64_t>(NTP_UNIX_OFFSET);
  // The era that brings ts.seconds within half an era of the reference.
  const std::int64_t era = floor_div(reference_ntp - ts.seconds + ERA_SECONDS / 2, ERA_SECONDS);
  const std::int64_t unix_seconds =
      era * ERA_SECONDS + ts.seconds - static_cast<std::int64_t>(NTP_UNIX_OFFSET);
  const std::int64_t nanos =
      static_cast<std::int64_t>((std::uint64_t{ts.fraction} * NANOS_PER_SECOND) >> 32);

  // std::chrono::system_clock counts in a 64-bit type: about ±292 years of nanoseconds.
  constexpr std::int64_t max_ns = std::numeric_limits<std::int64_t>::max();
  if (unix_seconds > (max_ns - nanos) / NANOS_PER_SECOND ||
      unix_seconds < -(max_ns / NANOS_PER_SECOND)) {
    return Error("ntp timestamp out of range").with_kind(QueryFailure::TimestampOutOfRange);
  }
  const nanoseconds since_epoch{unix_seconds * NANOS_PER_SECOND + nanos};
  return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(since_epoch));
}

NtpPacket encode_request(NtpTimestamp transmit) {
  NtpPacket packet{};
  packet[0] = 0x23;
  write_u32(packet, 40, transmit.seconds);
  write_u32(packet, 44, transmit.fraction);
  return packet;
}

NtpReply decode_reply(std::span<const std::uint8_t> datagram) {
  return {
      .leap = static_cast<std::uint8_t>(datagram[0] >> 6),
      .version = static_cast<std::uint8_t>((datagram[0] >> 3) & 0x07),
      .mode = static_cast<std::uint8_t>(datagram[0] & 0x07),
      .stratum = datagram[1],
      .poll = static_cast<std::int8_t>(datagram[2]),
      .precision = static_cast<std::int8_t>(datagram[3]),
      .root_delay = read_u32(datagram, 4),
      .root_dispersion = read_u32(datagram, 8),
      .reference_id = {datagram[12], datagram[13], datagram[14], datagram[15]},
      .reference = read_timestamp(datagram, 16),
      .originate = read_timestamp(datagram, 24),
      .receive = read_timestamp(datagram, 32),
      .transmit = read_timestamp(datagram, 40),
  };
}

ServerClockInfo server_clock_info(const NtpReply& reply, WallClock::time_point reference) {
  constexpr double SHORT_FORMAT_UNIT = 1.0 / 65536.0;
  ServerClockInfo info{.leap = reply.leap,
                       .version = reply.version,
                       .poll = reply.poll,
                       .precision = reply.precision,
                       .root_delay_s = reply.root_delay * SHORT_FORMAT_UNIT,
                       .root_dispersion_s = reply.root_dispersion * SHORT_FORMAT_UNIT,
                       .reference_id = reply.reference_id};
  if (reply.reference != NtpTimestamp{}) {
    if (Result<WallClock::time_point> t = from_ntp_timestamp(reply.reference, reference)) {
      info.reference_time = t.value();
    }
  }
  return info;
}

Status check_reply(std::span<const std::uint8_t> datagram, NtpTimestamp sent) {
  if (datagram.size() < NTP_PACKET_SIZE) {
    return Error("short ntp packet").with_kind(QueryFailure::ReplyTooShort);
  }
  const NtpReply reply = decode_reply(datagram);
  if (reply.mode != 4) {
    return Error("unexpected ntp mode=" + std::to_string(reply.mode))
        .with_kind(QueryFailure::WrongMode);
  }
  if (reply.originate != sent) {
    return Error("originate mismatch").with_kind(QueryFailure::NotOurRequest);
  }
  return {};
}

Status check_stratum(const NtpReply& reply) {
  if (reply.stratum == 0) {
    return Error("invalid stratum=0 (Kiss-o-Death)")
        .with_kind(make_kiss_error_code(reply.reference_id));
  }
  return {};
}

}  // namespace kestrave
