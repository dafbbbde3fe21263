#include "monitor/monitor_metrics.h"

#include <gtest/gtest.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <sstream>
#include <string>
#include <vector>

#include "monitor/failure_reasons.h"

namespace kestrave::monitor {
namespace {

std::string scrape(const MonitorMetrics& metrics) {
  std::ostringstream out;
  prometheus::TextSerializer().Serialize(out, metrics.registry()->Collect());
  return out.str();
}

bool has(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}
bool names(const std::string& text, const std::string& series) {
  return text.find("\n" + series) != std::string::npos;
}

ServerReading answered() {
  ServerReading r;
  r.label = "1.A";
  r.host = "127.0.0.1:1230";
  r.offset_s = 0.3;
  r.delay_s = 0.002;
  r.root_delay_s = 0.0005;
  r.root_dispersion_s = 0.25;
  r.root_distance_s = 0.2515;
  r.jitter_s = 0.0001;
  r.stratum = 1;
  r.leap = 0;
  r.authenticated = false;
  r.last_sample_at = WallClock::time_point(std::chrono::seconds(1'800'000'000));
  r.reachable = true;
  r.reference_id = "GPS";
  r.verdict = "falseticker";
  return r;
}

ConsensusReading consensus(std::size_t agreeing, std::size_t servers,
                           std::optional<double> offset_s = {},
                           std::optional<double> error_s = {}) {
  ConsensusReading c;
  c.offset_s = offset_s;
  c.error_s = error_s;
  c.agreeing_servers = agreeing;
  c.servers = servers;
  return c;
}

TEST(MonitorMetrics, ServersWithSamplesHaveEverySeriesAndOthersOnlyWhatIsKnown) {
  MonitorMetrics metrics("0.1.0");
  ServerReading silent;
  silent.label = "2.B";
  silent.host = "127.0.0.1:1231";
  silent.reachable = false;
  silent.verdict = "lost";
  metrics.update({answered(), silent}, consensus(0, 2));
  const std::string text = scrape(metrics);
  const std::string a = "{host=\"127.0.0.1:1230\",label=\"1.A\"}";
  for (const std::string& line : std::vector<std::string>{
           "kestrave_server_offset_seconds" + a + " 0.3",
           "kestrave_server_delay_seconds" + a + " 0.002",
           "kestrave_server_root_delay_seconds" + a + " 0.0005",
           "kestrave_server_root_dispersion_seconds" + a + " 0.25",
           "kestrave_server_root_distance_seconds" + a + " 0.2515",
           "kestrave_server_jitter_seconds" + a + " 0.0001", "kestrave_server_stratum" + a + " 1",
           "kestrave_server_leap" + a + " 0", "kestrave_server_reachable" + a + " 1",
           "kestrave_server_authenticated" + a + " 0",
           "kestrave_server_last_sample_timestamp_seconds" + a + " 1800000000",
           "kestrave_server_info{host=\"127.0.0.1:1230\",label=\"1.A\",reference_id=\"GPS\","
           "verdict=\"falseticker\"} 1",
           "kestrave_server_reachable{host=\"127.0.0.1:1231\",label=\"2.B\"} 0",
           "kestrave_consensus_servers 2", "kestrave_consensus_agreeing_servers 0",
           "kestrave_build_info{version=\"0.1.0\"} 1"}) {
    EXPECT_TRUE(has(text, line)) << line << "\n" << text;
  }
  // No sample: no figure of one, not a 0.
  for (const char* family :
       {"kestrave_server_offset_seconds", "kestrave_server_delay_seconds",
        "kestrave_server_stratum", "kestrave_server_leap", "kestrave_server_jitter_seconds",
        "kestrave_server_last_sample_timestamp_seconds", "kestrave_server_authenticated"}) {
    EXPECT_FALSE(names(text, std::string(family) + "{host=\"127.0.0.1:1231\"")) << family;
  }
  EXPECT_FALSE(names(text, "kestrave_consensus_offset_seconds ")) << text;
  EXPECT_FALSE(names(text, "kestrave_consensus_error_seconds ")) << text;
}

// This computer's own clock: its drift against the servers once known, and what
// its time service says, when it says anything.
TEST(MonitorMetrics, TheClocksDriftAndItsTimeService) {
  MonitorMetrics metrics("0.1.0");
  ConsensusReading c = consensus(3, 3, 0.25, 0.001);
  c.drift_ppm = 8.25;
  metrics.update({answered()}, c, {.readable = true, .synchronised = true, .max_error_s = 0.016});
  std::string text = scrape(metrics);
  for (const char* line : {"kestrave_clock_drift_ppm 8.25", "kestrave_system_clock_synchronised 1",
                           "kestrave_system_clock_max_error_seconds 0.016"}) {
    EXPECT_TRUE(has(text, line)) << line << "\n" << text;
  }
  metrics.update({answered()}, consensus(3, 3), {.readable = true});
  text = scrape(metrics);
  EXPECT_TRUE(has(text, "kestrave_system_clock_synchronised 0")) << text;
  EXPECT_FALSE(names(text, "kestrave_system_clock_max_error_seconds ")) << text;
  EXPECT_FALSE(names(text, "kestrave_clock_drift_ppm ")) << text;
  metrics.update({answered()}, consensus(3, 3), {});
  EXPECT_FALSE(names(scrape(metrics), "kestrave_system_clock_synchronised ")) << "unreadable";
}

TEST(MonitorMetrics, ValuesThatGoAwayLoseTheirSeriesAndAChangedVerdictReplacesItsInfo) {
  MonitorMetrics metrics("0.1.0");
  metrics.update({answered()}, consensus(1, 1, -0.012, 0.00025));
  std::string text = scrape(metrics);
  EXPECT_TRUE(has(text, "kestrave_consensus_offset_seconds -0.012")) << text;
  EXPECT_TRUE(has(text, "kestrave_consensus_error_seconds 0.00025")) << text;

  ServerReading later = answered();
  later.jitter_s.reset();
  later.verdict = "trusted";
  later.reference_id = "PPS";
  metrics.update({later}, consensus(0, 1));
  text = scrape(metrics);
  EXPECT_FALSE(names(text, "kestrave_server_jitter_seconds{")) << text;
  EXPECT_FALSE(names(text, "kestrave_consensus_offset_seconds ")) << text;
  EXPECT_FALSE(names(text,
                     "kestrave_server_info{host=\"127.0.0.1:1230\",label=\"1.A\","
                     "reference_id=\"GPS\""))
      << text;
  EXPECT_TRUE(has(text,
                  "kestrave_server_info{host=\"127.0.0.1:1230\",label=\"1.A\","
                  "reference_id=\"PPS\",verdict=\"trusted\"} 1"))
      << text;

  // A server gone from the readings has no series left.
  metrics.update({}, consensus(0, 0));
  text = scrape(metrics);
  EXPECT_FALSE(names(text, "kestrave_server_offset_seconds{")) << text;
  EXPECT_FALSE(names(text, "kestrave_server_info{")) << text;
}

TEST(MonitorMetrics, QueriesAndFailuresCountPerServerWithEveryReasonFromTheFirstQuery) {
  MonitorMetrics metrics("0.1.0");
  metrics.count_query("1.A", "h", "");
  metrics.count_query("1.A", "h", REASON_TIMEOUT);
  metrics.count_query("1.A", "h", REASON_TIMEOUT);
  metrics.count_query("1.A", "h", REASON_KISS_CODE);
  const std::string text = scrape(metrics);
  EXPECT_TRUE(has(text, "kestrave_server_queries_total{host=\"h\",label=\"1.A\"} 4")) << text;
  for (const std::string_view reason : FAILURE_REASONS) {
    const int expected = reason == REASON_TIMEOUT ? 2 : reason == REASON_KISS_CODE ? 1 : 0;
    EXPECT_TRUE(has(text, "kestrave_server_failures_total{host=\"h\",label=\"1.A\",reason=\"" +
                              std::string(reason) + "\"} " + std::to_string(expected)))
        << reason << "\n"
        << text;
  }
}

}  // namespace
}  // namespace kestrave::monitor
