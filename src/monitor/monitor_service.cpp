#include "monitor/monitor_service.h"

#include "compare/csv_log.h"
#include "compare/server_comparison.h"
#include "config/settings_file.h"
#include "monitor/daily_csv_log.h"
#include "monitor/failure_reasons.h"
#include "monitor/metrics_endpoint.h"
#include "monitor/monitor_metrics.h"
#include "monitor/server_readings.h"
#include "monitor/version.h"
#include "runtime/runtime.h"

namespace kestrave::monitor {

Result<std::unique_ptr<MonitorService>> MonitorService::start(const MonitorOptions& options,
                                                              std::FILE* errors) {
  Result<std::vector<ServerEntry>> servers = load_server_list_from(options.settings, false);
  if (!servers) return servers.error();

  std::unique_ptr<MonitorService> service(new MonitorService());
  service->errors_ = errors;
  service->metrics_ = std::make_unique<MonitorMetrics>(VERSION);
  Result<std::unique_ptr<MetricsEndpoint>> endpoint =
      MetricsEndpoint::start(options.listen, service->metrics_->registry());
  if (!endpoint) return endpoint.error();
  service->endpoint_ = std::move(endpoint).value();
  if (options.csv_folder) service->csv_ = std::make_unique<DailyCsvLog>(*options.csv_folder);

  // No more blocking threads than queries may be in flight: a monitor stays small.
  Result<std::unique_ptr<Runtime>> runtime = Runtime::create(
      Runtime::Options{.worker_threads = 2, .blocking_threads = COMPARISON_QUERIES_IN_FLIGHT});
  if (!runtime) return runtime.error();
  service->runtime_ = std::move(runtime).value();
  service->comparison_ = ServerComparison::create(*service->runtime_, std::move(servers).value());
  service->comparison_->start_run(RunSettings{options.interval, UNTIL_STOPPED});
  service->apply_results();  // every server's series from the start
  return service;
}

MonitorService::~MonitorService() {
  // The comparison and its run time go first: nothing reaches the log after it
  // is closed.
  comparison_.reset();
  runtime_.reset();
  if (csv_) {
    if (Status closed = csv_->close(); !closed) {
      std::fprintf(errors_, "kestrave-monitor: %s\n", closed.error().chain().c_str());
    }
  }
}

void MonitorService::apply_results() {
  std::vector<ServerResult> applied;
  comparison_->apply_pending_results([this, &applied](const ServerResult& result) {
    if (csv_) {
      const std::vector<std::string> row =
          comparison_->csv_row(result, iso8601_millis(LocalDateTime::now()));
      if (auto failed = csv_->append(row, WallClock::now())) {
        std::fprintf(errors_, "kestrave-monitor: CSV log: %s\n", failed->chain().c_str());
        std::fflush(errors_);
      }
    }
    applied.push_back(result);
  });
  if (applied.empty() && !first_update_pending_) return;
  first_update_pending_ = false;
  const ComparisonVerdict& verdict = comparison_->verdict();
  for (const ServerResult& result : applied) {
    std::string_view reason;
    if (!result.outcome) {
      reason = failure_reason_of(result.outcome.error());
    } else if (verdict.of(result.label).state == VerdictState::Unsynchronised) {
      // It answered, but says its time is not to be used.
      reason = REASON_UNSYNCHRONISED;
    }
    metrics_->count_query(result.label, result.host, reason);
  }
  metrics_->update(read_servers(comparison_->servers(), comparison_->histories(), verdict),
                   read_consensus(verdict.consensus), read_system_clock_status());
}

}  // namespace kestrave::monitor
