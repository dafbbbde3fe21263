#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include "error/error.h"
#include "monitor/monitor_command_line.h"

namespace kestrave {
class Runtime;
class ServerComparison;
}  // namespace kestrave

namespace kestrave::monitor {

class DailyCsvLog;
class MetricsEndpoint;
class MonitorMetrics;

// The monitor at work: the comparison engine querying every server of the
// settings once per interval until stopped, its results turned into metrics
// (and log rows) as they arrive, the metrics served on the listen address.
class MonitorService {
 public:
  // Reads the settings and opens the listen address; the message of either
  // failure is the error. `errors` is where a log write failure is told, once.
  static Result<std::unique_ptr<MonitorService>> start(const MonitorOptions& options,
                                                       std::FILE* errors);
  // Abandons queries in flight; the log is flushed and closed.
  ~MonitorService();
  MonitorService(const MonitorService&) = delete;
  MonitorService& operator=(const MonitorService&) = delete;

  // Applies the results that came since the last call: counters, log rows, then
  // every gauge. Never waits on the network.
  void apply_results();

 private:
  MonitorService() = default;

  std::FILE* errors_ = nullptr;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<MonitorMetrics> metrics_;
  std::unique_ptr<MetricsEndpoint> endpoint_;
  std::unique_ptr<DailyCsvLog> csv_;
  std::unique_ptr<ServerComparison> comparison_;
  bool first_update_pending_ = true;
};

}  // namespace kestrave::monitor
