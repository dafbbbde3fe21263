#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "compare/clock_tracking.h"
#include "compare/comparison_types.h"
#include "compare/csv_log.h"
#include "compare/outstanding_queries.h"
#include "compare/run_servers.h"
#include "compare/server_verdict.h"
#include "config/settings_file.h"
#include "ntp/ntp.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace kestrave {

inline constexpr std::chrono::nanoseconds COMPARISON_QUERY_TIMEOUT = std::chrono::milliseconds(900);
inline constexpr std::size_t COMPARISON_QUERIES_IN_FLIGHT = 8;
inline constexpr std::uint32_t MAX_CYCLE_INTERVAL_SECS = 600;
inline constexpr std::uint32_t MAX_CYCLE_COUNT = 10'000;
inline constexpr std::size_t SNAPSHOTS_KEPT = 10;

// A run's cycle count that means no end: cycles go on until the comparison and its
// run time are destroyed (the monitor's runs).
inline constexpr std::uint32_t UNTIL_STOPPED = 0;

// The interval and cycle count a run uses: each at least 1 and at most its maximum
// when clamped; the monitor sets its own.
struct RunSettings {
  std::chrono::seconds interval;
  std::uint32_t cycles;
  friend bool operator==(const RunSettings&, const RunSettings&) = default;
};
RunSettings clamp_run_settings(std::uint32_t interval_secs, std::uint32_t cycle_count);

// Compares the local clock with every configured server: runs of query cycles on
// the task run time, results applied to per-server histories on the thread that
// owns the comparison (the GUI thread, or the monitor's main thread). Nothing here
// waits on the network or draws; queries report only through the channel.
class ServerComparison {
 public:
  // Reads the server list (without "system" entries) from settings.txt.
  static Result<std::unique_ptr<ServerComparison>> create(Runtime& runtime);
  // `resolve` looks pool names up (the system's resolver when empty).
  static std::unique_ptr<ServerComparison> create(Runtime& runtime,
                                                  std::vector<ServerEntry> servers,
                                                  NtpQueryFn query = {}, PoolResolver resolve = {});

  ServerComparison(const ServerComparison&) = delete;
  ServerComparison& operator=(const ServerComparison&) = delete;

  // Starts one run in the background with the current (clamped) interval and count.
  // Runs queue behind each other; none is merged or cancelled.
  void start_run();
  // Starts one run with `settings` as they are: an interval above the page's
  // maximum, or UNTIL_STOPPED cycles.
  void start_run(RunSettings settings);
  // Queries started and not finished (waiting for a permit or in flight): at
  // most one per server.
  std::size_t outstanding_queries() const { return outstanding_->count(); }
  // Applies every queued result; never waits. The application calls it every
  // frame, whichever page is shown, and while the window rests, so results never
  // pile up: the histories hold them within their limit. When it applied any, it
  // decides the verdict again (once per call), then logs them.
  // `applied`, when given, sees each result once it is applied and the verdict
  // includes it.
  void apply_pending_results(const std::function<void(const ServerResult&)>& applied = {});

  // Every server's verdict and the consensus in the current run (the run of the
  // newest result applied), as of the last results applied.
  const ComparisonVerdict& verdict() const { return verdict_; }
  // The consensus over the current run, oldest first: entry k as it stood when the
  // servers' k+1-th samples of the run had come in (most samples of any server),
  // the newest entry as it stands now; at most HISTORY_LIMIT, like the samples.
  // Emptied by the first result of a newer run.
  const std::deque<Consensus>& consensus_history() const { return consensus_history_; }
  // The run of the newest result applied; 0 before any.
  std::uint64_t current_run() const { return current_run_; }

  // How the newest run started stands.
  struct RunProgress {
    std::uint64_t run = 0;     // 1 for the first; 0 before any
    std::uint32_t cycle = 0;   // cycles begun
    std::uint32_t cycles = 0;  // asked for
    bool ended = false;        // no cycle to come and every query started has reported
    bool stopped = false;      // ended early by stop_runs()
  };
  RunProgress run_progress() const;
  // Ends every run started so far after the queries in flight, which still
  // report; a run queued behind them never begins a cycle.
  void stop_runs();
  // When the first result of `run` was applied; empty before that.
  std::optional<LocalDateTime> run_started_at(std::uint64_t run) const;
  // Records every server's estimated time once 10 whole seconds have passed.
  void maybe_take_snapshot(MonoClock::time_point now = MonoClock::now());

  // Starts or ends the CSV run log. Started, it creates "kestrave-YYYYMMDD-HHMMSS.csv"
  // (`now`, local time; "…-2.csv" and on when that exists) in the working
  // directory; should that fail, logging stays off and `csv_error` says why. A
  // write that fails later ends logging the same way. Ended, the file is flushed
  // and closed.
  void set_csv_logging(bool on, const LocalDateTime& now = LocalDateTime::now());
  bool csv_logging() const { return csv_log_ != nullptr; }
  // The log's file name while logging.
  std::string csv_path() const { return csv_log_ ? csv_log_->path() : std::string(); }
  // Why the log could not be created or written, until logging starts again.
  const std::string& csv_error() const { return csv_error_; }
  // The log's row for one applied result at `time`, with its server's verdict as
  // it stands: what the run log writes, and the monitor's daily log too.
  std::vector<std::string> csv_row(const ServerResult& result, const std::string& time) const;

  // The servers of the newest run started, each pool line as its addresses; the
  // settings' servers as they stand before the first run.
  const std::vector<ServerEntry>& servers() const { return servers_; }
  const std::vector<ServerEntry>& configured_servers() const { return configured_; }
  const HistoryMap& histories() const { return histories_; }
  // Changes whenever results or a run's servers are applied: while it stays the
  // same, so do servers(), histories(), verdict(), consensus_history() and the
  // runs' starts, and what is drawn from them may be kept.
  std::uint64_t revision() const { return revision_; }
  const std::deque<TimeSnapshot>& snapshots() const { return snapshots_; }
  // Another sending end of the result channel: what is sent on it is applied like
  // the runs' own results, without the pace of a run (benchmarks fill histories).
  Sender<ServerResult> results_sender() const { return results_tx_; }

  std::uint32_t cycle_interval_secs = 3;
  std::uint32_t cycle_count = 60;
  // When results are applied, for the drift of the consensus; tests replace it.
  std::function<MonoClock::time_point()> monotonic = [] { return MonoClock::now(); };

 private:
  using ResultChannel = std::pair<Sender<ServerResult>, Receiver<ServerResult>>;
  // The servers a run asks, sent as it starts, before any of its results.
  struct RunRoster {
    std::uint64_t run = 0;
    std::vector<ServerEntry> servers;
  };
  using RosterChannel = std::pair<Sender<RunRoster>, Receiver<RunRoster>>;
  ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers, NtpQueryFn query,
                   PoolResolver resolve);
  ServerComparison(Runtime& runtime, std::vector<ServerEntry> servers, NtpQueryFn query,
                   PoolResolver resolve, ResultChannel channel, RosterChannel rosters);
  // Takes the roster of every run started so far that has not been applied.
  void apply_pending_rosters();

  // Decides the verdict again from the histories and notes the consensus.
  void update_verdict();
  // Writes one applied result to the log with its server's verdict; a failure
  // ends logging.
  void log_result(const ServerResult& result, const std::string& time);

  void stop_logging_with(const Error& error);

  // What one run and its queries share.
  struct Run;
  // One run: `cycles` cycles `interval` apart, each starting one query per server,
  // the first server one further on each cycle, at most eight queries in flight.
  // A server whose previous query is still outstanding is skipped in that cycle
  // (no query, no result, not a failure), and so is one that asked, with a
  // Kiss-o'-Death reply, to be asked less often or not at all.
  static Task<void> run_comparison(std::shared_ptr<Run> run, RunSettings settings);
  struct RunQueue;
  // Takes the queued runs one after the other until none is left.
  static Task<void> run_in_turn(std::shared_ptr<RunQueue> queue);
  // On a blocking thread: queries the run's waiting servers one after the other
  // until none is left or the run time stops. At most eight lanes run at once, and
  // a lane goes straight on to the next server: no thread is woken between two
  // queries, which is what kept a cycle of many servers from having eight in
  // flight.
  static void query_lane(Run& run);
  struct WaitingQuery;
  // One query of the run's server, holding its claim until the result is sent.
  static void query_server(Run& run, WaitingQuery query);

  Runtime& runtime_;
  std::vector<ServerEntry> configured_;
  std::vector<ServerEntry> servers_;
  NtpQueryFn query_;
  PoolResolver resolve_;
  HistoryMap histories_;
  std::deque<TimeSnapshot> snapshots_;
  MonoClock::time_point last_snapshot_at_;
  Sender<ServerResult> results_tx_;
  Receiver<ServerResult> results_rx_;
  Sender<RunRoster> rosters_tx_;
  Receiver<RunRoster> rosters_rx_;
  std::uint64_t roster_run_ = 0;  // of the newest roster applied
  std::uint64_t revision_ = 0;
  std::shared_ptr<RunQueue> run_queue_;
  // Shared by all runs: a query of an earlier run still counts.
  std::shared_ptr<OutstandingQueries> outstanding_;
  std::uint64_t runs_started_ = 0;
  std::shared_ptr<Run> newest_run_;
  std::shared_ptr<std::atomic<std::uint64_t>> stop_through_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::map<std::uint64_t, LocalDateTime> run_starts_;
  std::uint64_t current_run_ = 0;  // of the newest result applied
  ComparisonVerdict verdict_;
  std::deque<Consensus> consensus_history_;
  // The run's agreed offsets over time, for the drift of this computer's clock:
  // fed at most once a cycle, on the monotonic clock.
  ClockTracker consensus_track_;
  std::optional<MonoClock::time_point> consensus_fed_at_;
  std::vector<ServerResult> to_log_;  // the results of one apply, logged after the verdict
  std::unique_ptr<CsvLog> csv_log_;   // flushed and closed with the comparison
  std::string csv_error_;
};

}  // namespace kestrave
