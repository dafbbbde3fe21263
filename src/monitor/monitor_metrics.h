#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "time/clocks.h"
#include "time/system_clock_status.h"

namespace prometheus {
class Registry;
class Gauge;
class Counter;
template <typename T>
class Family;
}  // namespace prometheus

namespace kestrave::monitor {

// What the metrics show of one server, from results already gathered.
struct ServerReading {
  std::string label;
  std::string host;
  // The figures of its newest sample; all empty before the first one.
  std::optional<double> offset_s;
  std::optional<double> delay_s;
  std::optional<double> root_delay_s;
  std::optional<double> root_dispersion_s;
  std::optional<double> root_distance_s;
  std::optional<double> jitter_s;
  std::optional<std::uint8_t> stratum;
  std::optional<std::uint8_t> leap;
  std::optional<bool> authenticated;
  std::optional<WallClock::time_point> last_sample_at;  // when this computer got it
  std::optional<bool> reachable;                        // its last query answered
  std::string reference_id;                             // decoded; empty before a sample
  std::string verdict;                                  // the verdict's word in lower case
};

struct ConsensusReading {
  std::optional<double> offset_s;  // empty without a consensus
  std::optional<double> error_s;
  std::size_t agreeing_servers = 0;
  std::size_t servers = 0;
  // This computer's frequency error against the agreeing servers over the run,
  // in ppm, positive when its clock runs fast; empty until the run shows it.
  std::optional<double> drift_ppm;
};

// The monitor's metric families on one registry, named by the Prometheus naming
// rules (base units, "_seconds", "_total"), one series per server with the
// labels `label` and `host`. A figure without a value is no series at all, not
// a 0 that a graph or an alert would take for a reading.
class MonitorMetrics {
 public:
  explicit MonitorMetrics(std::string_view version);
  ~MonitorMetrics();
  MonitorMetrics(const MonitorMetrics&) = delete;
  MonitorMetrics& operator=(const MonitorMetrics&) = delete;

  std::shared_ptr<prometheus::Registry> registry() const { return registry_; }

  // One finished query of a server; `failure_reason` is one of FAILURE_REASONS,
  // or empty when it answered with a usable sample.
  void count_query(const std::string& label, const std::string& host,
                   std::string_view failure_reason);
  // Every gauge from the newest readings; servers no longer read lose their series.
  // `system` is what this computer's own time service says (nothing when unreadable).
  void update(const std::vector<ServerReading>& servers, const ConsensusReading& consensus,
              const SystemClockStatus& system = {});

 private:
  using Labels = std::map<std::string, std::string>;
  using GaugeFamily = prometheus::Family<prometheus::Gauge>;
  using CounterFamily = prometheus::Family<prometheus::Counter>;

  // One gauge family's series, kept so a value that goes away is removed.
  struct GaugeSeries {
    GaugeFamily* family = nullptr;
    std::map<Labels, prometheus::Gauge*> series;
  };
  void set_or_remove(GaugeSeries& gauges, const Labels& labels, std::optional<double> value);

  std::shared_ptr<prometheus::Registry> registry_;
  GaugeSeries offset_, delay_, root_delay_, root_dispersion_, root_distance_, jitter_;
  GaugeSeries stratum_, leap_, reachable_, authenticated_, last_sample_, info_;
  GaugeSeries consensus_offset_, consensus_error_, consensus_agreeing_, consensus_servers_;
  GaugeSeries clock_drift_, system_synchronised_, system_max_error_;
  CounterFamily* queries_ = nullptr;
  CounterFamily* failures_ = nullptr;
};

}  // namespace kestrave::monitor
