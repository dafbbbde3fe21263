#include "monitor/server_readings.h"

#include <chrono>

#include "compare/reply_field_texts.h"

namespace kestrave::monitor {

std::vector<ServerReading> read_servers(const std::vector<ServerEntry>& servers,
                                        const HistoryMap& histories,
                                        const ComparisonVerdict& verdict) {
  std::vector<ServerReading> readings;
  readings.reserve(servers.size());
  for (const ServerEntry& entry : servers) {
    ServerReading r;
    r.label = entry.label;
    r.host = entry.host;
    const ServerVerdict& v = verdict.of(entry.label);
    r.verdict = std::string(verdict_word_lower(v.state));
    r.jitter_s = v.jitter_s;
    r.root_distance_s = v.root_distance_s;
    const auto it = histories.find(entry.label);
    if (it != histories.end()) {
      const ServerHistory& h = it->second;
      // Unknown before the first result; after it, whether the last one answered.
      if (h.last || !h.failure.empty()) r.reachable = h.last.has_value();
      if (!h.samples.empty()) {
        const ComparisonSample& s = h.samples.back();
        r.offset_s = s.offset_s;
        r.delay_s = s.delay_s;
        r.root_delay_s = s.server.root_delay_s;
        r.root_dispersion_s = s.server.root_dispersion_s;
        r.stratum = s.stratum;
        r.leap = s.server.leap;
        r.authenticated = s.authenticated;
        r.reference_id = reference_id_text(s.stratum, s.server.reference_id);
        // This computer's time when the server sent its reply: its transmit
        // time less its offset.
        r.last_sample_at = s.server_transmit - std::chrono::duration_cast<WallClock::duration>(
                                                   std::chrono::duration<double>(s.offset_s));
      }
    }
    readings.push_back(std::move(r));
  }
  return readings;
}

ConsensusReading read_consensus(const Consensus& consensus) {
  ConsensusReading c;
  if (consensus.kind == Consensus::Kind::Agreed) {
    c.offset_s = consensus.offset_s;
    c.error_s = consensus.error_s;
  }
  c.agreeing_servers = consensus.trusted;
  c.servers = consensus.answering;
  // The servers gain on a clock that runs slow: the sign turned for "fast".
  if (consensus.drift) c.drift_ppm = -consensus.drift->rate * 1e6;
  return c;
}

}  // namespace kestrave::monitor
