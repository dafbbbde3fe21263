// How the server comparison copes with many servers.
//
// Engine: 1,000 servers (distinct labels, sharing a few loopback fake NTP servers),
// one run of a few 1 s cycles through the real query_ntp. Per cycle, the time from
// its first query's start to its last query's end; the most queries in flight at
// once (counted around each query, so it includes nothing but the exchange); and
// the queries per second that follow.
//
// GUI thread: apply_pending_results with 1,000 queued results, and one whole frame
// of the comparison page at 1200 x 800 with 100 servers of 300 samples each (both
// charts full, every card showing a sample, a snapshot table over the offset
// chart), from NewFrame to Render, in this thread's CPU time.
//
// Verdict: the verdict of 1,000 servers with full histories (300 samples each,
// the newest eight of the run looked at by the clock filter), most agreeing, some
// off, a few unsynchronised, in this thread's CPU time.
//
// Silent servers: 200 servers (sharing a few loopback sockets that never answer),
// a run at a 1 s interval for 30 s through the real query_ntp, results applied
// as the GUI thread would. Every query times out after 0.9 s and eight go at
// once, so a cycle needs some 22 s: the peak number of queries waiting (started
// and not finished) and the peak resident memory show whether they pile up.
//
// compare_throughput [CYCLES]   (default 5)

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compare/server_comparison.h"
#include "compare/server_verdict.h"
#include "compare_page/comparison_page.h"
#include "support/fake_frame.h"
#include "support/fake_ntp_server.h"
#include "support/imgui_harness.h"
#include "support/sealed_network.h"
#include "ui/panels.h"

using namespace kestrave;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ENGINE_SERVERS = 1000;
constexpr int SOCKETS = 8;  // one answering thread each
constexpr int APPLY_MESSAGES = 1000;
constexpr int APPLY_ROUNDS = 30;
constexpr int PAGE_SERVERS = 100;
constexpr int WARMUP_FRAMES = 10;
constexpr int FRAMES = 100;
constexpr int VERDICT_SERVERS = 1000;
constexpr int VERDICT_ROUNDS = 30;
constexpr int SILENT_SERVERS = 200;
constexpr int SILENT_SECONDS = 30;

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of the whole process so far (every thread), in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string label_of(int i) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d.Server-%04d", i + 1, i);
  return text;
}

// Every query of a run, in the order the queries started.
struct QueryLog {
  struct Span {
    Clock::time_point start, end;
  };
  explicit QueryLog(std::size_t capacity) : spans(capacity) {}

  std::vector<Span> spans;
  std::atomic<std::size_t> started{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<int> failures{0};
  std::atomic<int> in_flight{0};
  std::atomic<int> peak{0};
};

// query_ntp, counted.
NtpQueryFn counted_query(QueryLog& log) {
  return [&log](std::string_view host, std::chrono::nanoseconds timeout) {
    const int now = log.in_flight.fetch_add(1) + 1;
    for (int seen = log.peak.load(); now > seen && !log.peak.compare_exchange_weak(seen, now);) {
    }
    const std::size_t slot = log.started.fetch_add(1);
    const Clock::time_point start = Clock::now();
    Result<NtpSample> r = query_ntp(host, timeout);
    const Clock::time_point end = Clock::now();
    log.in_flight.fetch_sub(1);
    if (!r) log.failures.fetch_add(1);
    if (slot < log.spans.size()) log.spans[slot] = {start, end};
    log.finished.fetch_add(1, std::memory_order_release);
    return r;
  };
}

struct EngineFigures {
  std::vector<double> cycle_ms;
  double query_median_ms = NAN;  // one loopback query, start to end
  int peak_in_flight = 0;
  int failures = 0;
  std::size_t samples_applied = 0;
  bool complete = false;
  bool cycles_overlapped = false;  // a cycle outlasted its interval: blocks are mixed
};

// `count` server entries spread over SOCKETS loopback fake servers answering with
// `responder`; the servers go to `sockets`. Empty when a server cannot start.
std::vector<ServerEntry> loopback_servers(
    const testing::NtpResponder& responder, int count,
    std::vector<std::unique_ptr<testing::FakeNtpServer>>& sockets) {
  for (int i = 0; i < SOCKETS; ++i) {
    auto server = testing::FakeNtpServer::start(AF_INET, responder);
    if (!server) {
      std::fprintf(stderr, "compare_throughput: %s\n", server.error().chain().c_str());
      return {};
    }
    sockets.push_back(std::move(server).value());
  }
  std::vector<ServerEntry> servers;
  for (int i = 0; i < count; ++i) {
    servers.push_back({label_of(i), sockets[static_cast<std::size_t>(i % SOCKETS)]->host()});
  }
  return servers;
}

EngineFigures measure_engine(int cycles) {
  EngineFigures f;
  std::vector<std::unique_ptr<testing::FakeNtpServer>> sockets;
  const std::vector<ServerEntry> servers =
      loopback_servers(testing::answer_correctly, ENGINE_SERVERS, sockets);
  if (servers.empty()) return f;
  const std::size_t total = static_cast<std::size_t>(cycles) * ENGINE_SERVERS;
  QueryLog log(total);  // outlives the run time, whose tasks hold the counted query
  auto runtime = Runtime::create();
  if (!runtime) {
    std::fprintf(stderr, "compare_throughput: %s\n", runtime.error().chain().c_str());
    return f;
  }
  {
    auto c = ServerComparison::create(*runtime.value(), servers, counted_query(log));
    c->cycle_interval_secs = 1;
    c->cycle_count = static_cast<std::uint32_t>(cycles);
    c->start_run();
    // Apply as the page would, every few milliseconds, until every result is in.
    const auto deadline = Clock::now() + std::chrono::seconds(cycles) * 3 + 30s;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      c->apply_pending_results();
      f.samples_applied = 0;
      for (const auto& [label, h] : c->histories()) f.samples_applied += h.samples.size();
      if (f.samples_applied + static_cast<std::size_t>(log.failures.load()) >= total) break;
    }
    f.complete = log.finished.load(std::memory_order_acquire) >= total;
    f.failures = log.failures.load();
    f.peak_in_flight = log.peak.load();
  }  // the run still sleeps out its last interval; the run time drops it
  if (!f.complete) return f;
  // Permits go out in arrival order, so while each cycle ends within its interval
  // the queries of cycle k are the k-th block of ENGINE_SERVERS starts.
  std::vector<double> query_ms;
  for (const QueryLog::Span& span : log.spans) query_ms.push_back(ms_between(span.start, span.end));
  f.query_median_ms = percentile(query_ms, 0.5);
  Clock::time_point previous_end{};
  for (int k = 0; k < cycles; ++k) {
    const auto first = log.spans.begin() + static_cast<std::ptrdiff_t>(k) * ENGINE_SERVERS;
    Clock::time_point start = first->start, end = first->end;
    for (auto it = first; it != first + ENGINE_SERVERS; ++it) {
      start = std::min(start, it->start);
      end = std::max(end, it->end);
    }
    if (k > 0 && start < previous_end) f.cycles_overlapped = true;
    previous_end = end;
    f.cycle_ms.push_back(ms_between(start, end));
  }
  return f;
}

// Resident memory of this process in MB (/proc/self/statm), or NAN.
double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  if (!(statm >> pages_total >> pages_resident)) return NAN;
  return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct SilentFigures {
  std::size_t peak_waiting = 0;
  int started = 0;
  double rss_start_mb = NAN, rss_peak_mb = NAN, rss_end_mb = NAN;
  bool ok = false;
};

SilentFigures measure_silent() {
  SilentFigures f;
  std::vector<std::unique_ptr<testing::FakeNtpServer>> sockets;
  const std::vector<ServerEntry> servers =
      loopback_servers(testing::stay_silent, SILENT_SERVERS, sockets);
  if (servers.empty()) return f;
  QueryLog log(0);
  auto runtime = Runtime::create();
  if (!runtime) {
    std::fprintf(stderr, "compare_throughput: %s\n", runtime.error().chain().c_str());
    return f;
  }
  auto c = ServerComparison::create(*runtime.value(), servers, counted_query(log));
  c->cycle_interval_secs = 1;
  c->cycle_count = SILENT_SECONDS;
  f.rss_start_mb = f.rss_peak_mb = resident_mb();
  c->start_run();
  const auto end = Clock::now() + std::chrono::seconds(SILENT_SECONDS);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(10ms);
    c->apply_pending_results();
    f.peak_waiting = std::max(f.peak_waiting, c->outstanding_queries());
    f.rss_peak_mb = std::max(f.rss_peak_mb, resident_mb());
  }
  f.rss_end_mb = resident_mb();
  f.started = static_cast<int>(log.started.load());
  f.ok = true;
  return f;  // the run time drops the rest of the run
}

ServerResult success(const std::string& label, double offset_s, double delay_s) {
  // A synchronised server's reply: its clock was set half a minute before it sent.
  ComparisonSample sample{offset_s, delay_s, 2};
  sample.server_transmit = WallClock::now();
  sample.server.reference_time = sample.server_transmit - std::chrono::seconds(30);
  sample.server.precision = -20;
  return {label, "127.0.0.1:123", sample};
}

struct ApplyFigures {
  double median_us = NAN, p90_us = NAN;
  bool all_applied = false;
};

ApplyFigures measure_apply(Runtime& runtime) {
  std::vector<ServerEntry> servers;
  for (int i = 0; i < APPLY_MESSAGES; ++i) servers.push_back({label_of(i), "127.0.0.1:123"});
  auto c = ServerComparison::create(runtime, servers);
  const Sender<ServerResult> results = c->results_sender();
  std::vector<double> us;
  for (int round = 0; round < APPLY_ROUNDS; ++round) {
    for (int i = 0; i < APPLY_MESSAGES; ++i) {
      results.send(success(servers[static_cast<std::size_t>(i)].label, 1e-3 * round, 0.02));
    }
    const double t0 = thread_cpu_ms();
    c->apply_pending_results();
    us.push_back((thread_cpu_ms() - t0) * 1e3);
  }
  ApplyFigures f{percentile(us, 0.5), percentile(us, 0.9), true};
  for (const auto& [label, h] : c->histories()) {
    f.all_applied = f.all_applied && h.samples.size() == APPLY_ROUNDS;
  }
  return f;
}

struct FrameFigures {
  double median_ms = NAN, p90_ms = NAN, wall_median_ms = NAN;
  int vertices = 0, indices = 0;
  std::size_t lines = 0;
  std::size_t band_steps = 0;  // of the consensus band, where the servers agreed
};

// What keeping one server's statistics costs per 1,000 results once its median
// window is full: CPU microseconds, median of the rounds.
double measure_stats_update_us() {
  ServerStats stats(HISTORY_LIMIT);
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 0.0004);
  for (std::size_t i = 0; i < HISTORY_LIMIT; ++i) stats.add_sample({noise(random), 0.02, 2});
  std::vector<double> us;
  for (int round = 0; round < APPLY_ROUNDS; ++round) {
    const double t0 = thread_cpu_ms();
    for (int i = 0; i < 1000; ++i) stats.add_sample({noise(random), 0.02 + noise(random), 2});
    us.push_back((thread_cpu_ms() - t0) * 1e3);
  }
  return percentile(us, 0.5);
}

struct VerdictFigures {
  double median_us = NAN, p90_us = NAN;
  std::size_t trusted = 0, answering = 0;
};

VerdictFigures measure_verdict() {
  HistoryMap histories;
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 0.0004);
  const WallClock::time_point now = WallClock::now();
  for (int i = 0; i < VERDICT_SERVERS; ++i) {
    const std::string label = label_of(i);
    histories.try_emplace(label);
    // One in ten 300 ms off, one in fifty unsynchronised.
    const double bias = i % 10 == 9 ? 0.3 : 0.0001 * (i % 7);
    for (std::size_t n = 0; n < HISTORY_LIMIT; ++n) {
      ComparisonSample s;
      s.offset_s = bias + noise(random);
      s.delay_s = 0.015 + std::abs(noise(random)) * 5;
      s.stratum = 2;
      s.server.leap = i % 50 == 49 ? 3 : 0;
      s.server.root_delay_s = 0.001;
      s.server.root_dispersion_s = 0.0005;
      s.server.reference_time = now - 30s;
      s.server.precision = -20;
      s.server_transmit = now;
      apply_server_result(histories, {label, "127.0.0.1:123", s, 1});
    }
  }
  VerdictFigures f;
  std::vector<double> us;
  for (int round = 0; round < VERDICT_ROUNDS; ++round) {
    const double t0 = thread_cpu_ms();
    const ComparisonVerdict v = decide_verdict(histories, 1);
    us.push_back((thread_cpu_ms() - t0) * 1e3);
    f.trusted = v.consensus.trusted;
    f.answering = v.consensus.answering;
  }
  f.median_us = percentile(us, 0.5);
  f.p90_us = percentile(us, 0.9);
  return f;
}

FrameFigures measure_page(Runtime& runtime, harness::ImGuiHarness& h, bool stats_table) {
  std::vector<ServerEntry> servers;
  for (int i = 0; i < PAGE_SERVERS; ++i) {
    servers.push_back({label_of(i), "127.0.0.1:" + std::to_string(20000 + i)});
  }
  auto c = ServerComparison::create(runtime, servers);
  ComparisonPage page(*c);
  page.show_stats = stats_table;
  const Sender<ServerResult> results = c->results_sender();
  // Offsets that wander around a per-server bias, delays with jitter: lines that
  // cross and fill the plot as real ones do.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 0.0004);
  for (std::size_t n = 0; n < HISTORY_LIMIT; ++n) {
    for (int i = 0; i < PAGE_SERVERS; ++i) {
      const double bias = 0.001 * (i % 20 - 10);
      const double offset =
          bias + 0.002 * std::sin(0.05 * static_cast<double>(n) + i) + noise(random);
      const double delay = 0.015 + 0.0002 * i + std::abs(noise(random)) * 5;
      ServerResult r = success(servers[static_cast<std::size_t>(i)].label, offset, delay);
      r.run = 1;  // one run, so that every server has a verdict
      results.send(std::move(r));
    }
    // A cycle at a time, as a run brings them: the consensus band gets a step each.
    c->apply_pending_results();
  }
  c->maybe_take_snapshot(MonoClock::now() + 10s);  // the table over the offset chart

  testing::FakeFrame frame;
  DisplayFlags flags;
  FrameFigures f;
  for (const Consensus& step : c->consensus_history()) {
    if (step.kind == Consensus::Kind::Agreed) ++f.band_steps;
  }
  std::vector<double> cpu, wall;
  for (int i = 0; i < WARMUP_FRAMES + FRAMES; ++i) {
    const double t0 = thread_cpu_ms();
    const Clock::time_point w0 = Clock::now();
    const ImDrawData& data = h.frame([&] {
      ui::PanelLayout layout;
      page.show(frame, layout, flags, h.fonts().monospace(), h.fonts().heading());
    });
    const Clock::time_point w1 = Clock::now();
    const double t1 = thread_cpu_ms();
    if (i < WARMUP_FRAMES) continue;  // panels settle, buffers grow to their size
    cpu.push_back(t1 - t0);
    wall.push_back(ms_between(w0, w1));
    f.vertices = std::max(f.vertices, data.TotalVtxCount);
    f.indices = std::max(f.indices, data.TotalIdxCount);
  }
  for (const auto& [label, history] : c->histories()) {
    if (history.samples.size() == HISTORY_LIMIT) ++f.lines;
  }
  f.median_ms = percentile(cpu, 0.5);
  f.p90_ms = percentile(cpu, 0.9);
  f.wall_median_ms = percentile(wall, 0.5);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures so far survive a failure
  if (cycles <= 0) {
    std::fprintf(stderr, "usage: compare_throughput [CYCLES]\n");
    return 2;
  }
  if (!testing::in_sealed_network()) {
    std::fprintf(stderr, "compare_throughput: run it inside a sealed network (scripts/sealed)\n");
    return 1;
  }

  const double cpu_before = process_cpu_ms();
  const EngineFigures engine = measure_engine(cycles);
  const double engine_cpu_ms = process_cpu_ms() - cpu_before;
  if (!engine.complete) {
    std::fprintf(stderr, "compare_throughput: the run did not finish its %d queries\n",
                 cycles * ENGINE_SERVERS);
    return 1;
  }
  const double cycle_ms = percentile(engine.cycle_ms, 0.5);
  const double qps = ENGINE_SERVERS / (cycle_ms / 1e3);
  std::printf("engine: %d servers on %d loopback sockets, %d cycles of 1 s\n", ENGINE_SERVERS,
              SOCKETS, cycles);
  for (std::size_t k = 0; k < engine.cycle_ms.size(); ++k) {
    std::printf("  cycle %zu: all queries done in %.1f ms\n", k + 1, engine.cycle_ms[k]);
  }
  if (engine.cycles_overlapped) {
    std::printf("  cycles outlasted their interval and overlapped: cycle times are rough\n");
  }
  std::printf(
      "  median %.1f ms, %.0f queries/s, peak %d in flight, %d failed, %zu samples applied\n",
      cycle_ms, qps, engine.peak_in_flight, engine.failures, engine.samples_applied);
  // Eight at a time, a cycle can take no less than a query's time per 8 servers.
  const double cycle_floor_ms = ENGINE_SERVERS * engine.query_median_ms / 8;
  // The fake servers answer from this process: its CPU time covers both ends.
  double busy_ms = 0;
  for (const double ms : engine.cycle_ms) busy_ms += ms;
  std::printf(
      "  CPU time of client and servers together: %.0f ms over %.0f ms of cycles "
      "(%.1f cores of %u)\n",
      engine_cpu_ms, busy_ms, engine_cpu_ms / busy_ms, std::thread::hardware_concurrency());
  std::printf("  one query median %.3f ms: a cycle's floor is %.1f ms, aim within 2x (%.1f ms)\n",
              engine.query_median_ms, cycle_floor_ms, 2 * cycle_floor_ms);

  auto runtime = Runtime::create();
  auto h = harness::ImGuiHarness::create({{1200, 800}, 1.0f, true});
  if (!runtime || !h) {
    std::fprintf(stderr, "compare_throughput: %s\n",
                 (!runtime ? runtime.error() : h.error()).chain().c_str());
    return 1;
  }
  ImGui::SetCurrentContext(h.value()->context());
  // As the program's OpenGL renderer (GL 3.2 and later): a window's draw list may
  // pass 65,536 vertices with 16-bit indices. Two charts of 100 full lines do.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const ApplyFigures apply = measure_apply(*runtime.value());
  if (!apply.all_applied) {
    std::fprintf(stderr, "compare_throughput: queued results were not all applied\n");
    return 1;
  }
  std::printf("apply_pending_results, %d queued results: median %.0f us, p90 %.0f us (CPU)\n",
              APPLY_MESSAGES, apply.median_us, apply.p90_us);

  const FrameFigures page = measure_page(*runtime.value(), *h.value(), false);
  std::printf(
      "page frame 1200x800, %d servers x %zu samples (%zu full lines per chart) and the "
      "consensus band (%zu steps): median %.2f ms, p90 %.2f ms CPU (wall median %.2f ms), %d "
      "vertices, %d indices\n",
      PAGE_SERVERS, HISTORY_LIMIT, page.lines, page.band_steps, page.median_ms, page.p90_ms,
      page.wall_median_ms, page.vertices, page.indices);
  const FrameFigures with_stats = measure_page(*runtime.value(), *h.value(), true);
  std::printf(
      "page frame as above with the Stats table shown: median %.2f ms, p90 %.2f ms CPU (wall "
      "median %.2f ms), %d vertices, %d indices\n",
      with_stats.median_ms, with_stats.p90_ms, with_stats.wall_median_ms, with_stats.vertices,
      with_stats.indices);
  const double stats_us = measure_stats_update_us();
  std::printf(
      "statistics update, 1000 results into a full %zu-sample window: median %.0f us (CPU)\n",
      HISTORY_LIMIT, stats_us);

  const VerdictFigures verdict = measure_verdict();
  std::printf(
      "verdict of %d servers x %zu samples: median %.0f us, p90 %.0f us (CPU), %zu of %zu "
      "servers agree\n",
      VERDICT_SERVERS, HISTORY_LIMIT, verdict.median_us, verdict.p90_us, verdict.trusted,
      verdict.answering);

  const SilentFigures silent = measure_silent();
  if (!silent.ok) return 1;
  std::printf(
      "silent servers: %d servers on %d silent loopback sockets, 1 s interval for %d s: "
      "%d queries started, peak %zu waiting (at most one per server), resident memory "
      "%.1f MB at the start, peak %.1f MB, %.1f MB at the end\n",
      SILENT_SERVERS, SOCKETS, SILENT_SECONDS, silent.started, silent.peak_waiting,
      silent.rss_start_mb, silent.rss_peak_mb, silent.rss_end_mb);

  std::printf(
      "compare_throughput: cycle_1000=%.1f ms (aim < %.1f) query_median=%.3f ms "
      "peak_in_flight=%d qps=%.0f apply_1000=%.0f us frame_100x300_median=%.2f ms p90=%.2f ms "
      "(aim < 8) frame_with_stats_median=%.2f ms (aim < 8) stats_1000=%.0f us "
      "verdict_1000=%.0f us (aim < 1000) "
      "silent_200_peak_waiting=%zu (aim <= 200) silent_peak_rss=%.1f MB\n",
      cycle_ms, 2 * cycle_floor_ms, engine.query_median_ms, engine.peak_in_flight, qps,
      apply.median_us, page.median_ms, page.p90_ms, with_stats.median_ms, stats_us,
      verdict.median_us, silent.peak_waiting, silent.rss_peak_mb);
  return 0;
}
