#include "monitor/monitor_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <set>

#include "monitor/failure_reasons.h"

namespace kestrave::monitor {
namespace {

template <class T>
std::optional<double> as_double(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

std::optional<double> unix_seconds(const std::optional<WallClock::time_point>& t) {
  if (!t) return std::nullopt;
  return std::chrono::duration<double>(t->time_since_epoch()).count();
}

}  // namespace

MonitorMetrics::MonitorMetrics(std::string_view version)
    : registry_(std::make_shared<prometheus::Registry>()) {
  prometheus::Registry& r = *registry_;
  const auto gauge = [&r](const char* name, const char* help) {
    return GaugeSeries{&prometheus::BuildGauge().Name(name).Help(help).Register(r), {}};
  };
  offset_ = gauge("kestrave_server_offset_seconds",
                  "Offset of the server's clock from this computer's (positive: the server is "
                  "ahead), from its newest sample.");
  delay_ = gauge("kestrave_server_delay_seconds", "Round-trip delay of the newest sample.");
  root_delay_ = gauge("kestrave_server_root_delay_seconds",
                      "Root delay the server reported in its newest reply.");
  root_dispersion_ = gauge("kestrave_server_root_dispersion_seconds",
                           "Root dispersion the server reported in its newest reply.");
  root_distance_ = gauge("kestrave_server_root_distance_seconds",
                         "Root distance of the sample the clock filter picks (RFC 5905).");
  jitter_ = gauge("kestrave_server_jitter_seconds",
                  "Standard deviation of the offsets of the server's recent samples.");
  stratum_ = gauge("kestrave_server_stratum", "Stratum of the newest reply.");
  leap_ = gauge("kestrave_server_leap",
                "Leap indicator of the newest reply: 0 none, 1 +1 s, 2 -1 s, 3 not synchronised.");
  reachable_ = gauge("kestrave_server_reachable", "1 when the server's last query succeeded.");
  authenticated_ =
      gauge("kestrave_server_authenticated", "1 when the newest sample was authenticated by NTS.");
  last_sample_ = gauge("kestrave_server_last_sample_timestamp_seconds",
                       "Unix time at which this computer got the server's newest sample.");
  info_ = gauge("kestrave_server_info", "The server's reference ID and verdict, as labels.");
  consensus_offset_ = gauge("kestrave_consensus_offset_seconds",
                            "Offset of the agreeing servers' time from this computer's clock "
                            "(positive: this computer is behind).");
  consensus_error_ =
      gauge("kestrave_consensus_error_seconds", "Error bound of the consensus offset.");
  consensus_agreeing_ =
      gauge("kestrave_consensus_agreeing_servers", "Servers whose time agrees (trusted).");
  consensus_servers_ = gauge("kestrave_consensus_servers", "Servers of the settings.");
  clock_drift_ = gauge("kestrave_clock_drift_ppm",
                       "This computer's frequency error against the agreeing servers over the "
                       "run, in parts per million (positive: its clock runs fast).");
  system_synchronised_ =
      gauge("kestrave_system_clock_synchronised",
            "1 when this computer's own time service says it keeps the clock in step.");
  system_max_error_ = gauge("kestrave_system_clock_max_error_seconds",
                            "The most this computer's own time service says its clock is off.");
  queries_ = &prometheus::BuildCounter()
                  .Name("kestrave_server_queries_total")
                  .Help("Queries of the server that finished, answered or failed.")
                  .Register(r);
  failures_ = &prometheus::BuildCounter()
                   .Name("kestrave_server_failures_total")
                   .Help("Queries of the server that failed, by reason.")
                   .Register(r);
  prometheus::BuildGauge()
      .Name("kestrave_build_info")
      .Help("The monitor's version.")
      .Register(r)
      .Add({{"version", std::string(version)}})
      .Set(1);
}

MonitorMetrics::~MonitorMetrics() = default;

void MonitorMetrics::count_query(const std::string& label, const std::string& host,
                                 std::string_view failure_reason) {
  queries_->Add({{"label", label}, {"host", host}}).Increment();
  // Every reason's series exists from a server's first query, so that rate()
  // and increase() see a failure's first increment.
  for (const std::string_view reason : FAILURE_REASONS) {
    prometheus::Counter& c =
        failures_->Add({{"label", label}, {"host", host}, {"reason", std::string(reason)}});
    if (reason == failure_reason) c.Increment();
  }
}

void MonitorMetrics::set_or_remove(GaugeSeries& gauges, const Labels& labels,
                                   std::optional<double> value) {
  const auto it = gauges.series.find(labels);
  if (!value) {
    if (it != gauges.series.end()) {
      gauges.family->Remove(it->second);
      gauges.series.erase(it);
    }
    return;
  }
  prometheus::Gauge* g = it != gauges.series.end() ? it->second : &gauges.family->Add(labels);
  if (it == gauges.series.end()) gauges.series.emplace(labels, g);
  g->Set(*value);
}

void MonitorMetrics::update(const std::vector<ServerReading>& servers,
                            const ConsensusReading& consensus, const SystemClockStatus& system) {
  std::set<Labels> present;
  std::set<Labels> present_info;
  for (const ServerReading& s : servers) {
    const Labels labels{{"label", s.label}, {"host", s.host}};
    present.insert(labels);
    set_or_remove(offset_, labels, s.offset_s);
    set_or_remove(delay_, labels, s.delay_s);
    set_or_remove(root_delay_, labels, s.root_delay_s);
    set_or_remove(root_dispersion_, labels, s.root_dispersion_s);
    set_or_remove(root_distance_, labels, s.root_distance_s);
    set_or_remove(jitter_, labels, s.jitter_s);
    set_or_remove(stratum_, labels, as_double(s.stratum));
    set_or_remove(leap_, labels, as_double(s.leap));
    set_or_remove(reachable_, labels, as_double(s.reachable));
    set_or_remove(authenticated_, labels, as_double(s.authenticated));
    set_or_remove(last_sample_, labels, unix_seconds(s.last_sample_at));
    Labels info = labels;
    info.emplace("reference_id", s.reference_id);
    info.emplace("verdict", s.verdict);
    present_info.insert(info);
    set_or_remove(info_, info, 1.0);
  }
  // What no reading names any more (an info series whose verdict changed, say).
  for (GaugeSeries* g :
       {&offset_, &delay_, &root_delay_, &root_dispersion_, &root_distance_, &jitter_, &stratum_,
        &leap_, &reachable_, &authenticated_, &last_sample_, &info_}) {
    const std::set<Labels>& keep = g == &info_ ? present_info : present;
    for (auto it = g->series.begin(); it != g->series.end();) {
      if (keep.contains(it->first)) {
        ++it;
        continue;
      }
      g->family->Remove(it->second);
      it = g->series.erase(it);
    }
  }
  const Labels none;
  set_or_remove(consensus_offset_, none, consensus.offset_s);
  set_or_remove(consensus_error_, none, consensus.error_s);
  set_or_remove(consensus_agreeing_, none, static_cast<double>(consensus.agreeing_servers));
  set_or_remove(consensus_servers_, none, static_cast<double>(consensus.servers));
  set_or_remove(clock_drift_, none, consensus.drift_ppm);
  set_or_remove(
      system_synchronised_, none,
      system.readable ? std::optional<double>(system.synchronised ? 1 : 0) : std::nullopt);
  set_or_remove(system_max_error_, none, system.max_error_s);
}

}  // namespace kestrave::monitor
