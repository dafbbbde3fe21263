// How close query_ntp gets to the truth on loopback, where the true offset is zero:
// |offset| is the client's error and delay its own overhead. The same server is
// measured by chronyd's own client and by a naive Python client in the same run.
// The NTS client is measured against a chronyd serving NTS (one key exchange,
// then queries), beside chronyd as an NTS client of the same server, and the key
// exchange on its own.
//
// ntp_accuracy [COUNT]   (default 500 exchanges per client, one every 1/64 s)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ntp/ntp.h"
#include "nts/key_exchange.h"
#include "nts/nts_client.h"
#include "nts/nts_host.h"
#include "nts/nts_peers.h"
#include "support/chronyd.h"
#include "support/sealed_network.h"

namespace {

using namespace std::chrono_literals;
using kestrave::testing::ChronydProcess;
using kestrave::testing::ChronydServer;

// chronyd's shortest polling interval, 2^-6 s; every client keeps the same pace.
constexpr auto INTERVAL = 15625us;
// Key exchanges timed on their own, each a fresh TLS connection.
constexpr int KEY_EXCHANGES = 20;

struct Samples {
  std::vector<double> offset_us;         // absolute
  std::vector<double> signed_offset_us;  // where the client tells the sign the same way
  std::vector<double> delay_us;
  int failures = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double rank = p * static_cast<double>(v.size() - 1);
  const auto low = static_cast<std::size_t>(rank);
  const std::size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (rank - static_cast<double>(low));
}

void add(Samples& s, const kestrave::Result<kestrave::NtpSample>& r) {
  if (r) {
    const kestrave::OffsetAndDelay od = kestrave::offset_and_delay(r.value());
    s.offset_us.push_back(std::abs(static_cast<double>(od.offset_ns)) / 1e3);
    s.signed_offset_us.push_back(static_cast<double>(od.offset_ns) / 1e3);
    s.delay_us.push_back(static_cast<double>(od.delay_ns) / 1e3);
  } else {
    ++s.failures;
  }
}

Samples measure_query_ntp(std::uint16_t port, int count) {
  Samples s;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    add(s, kestrave::query_ntp(host, 1s));
    next += INTERVAL;
    std::this_thread::sleep_until(next);
  }
  return s;
}

// What NTS takes: a chronyd serving it, its certificate trusted the way the
// tests trust it (a bundle bind-mounted over the system's in a mount namespace
// of this process's own). Made before any thread starts.
struct NtsPeer {
  kestrave::testing::TempFolder folder;
  std::unique_ptr<kestrave::testing::ChronydNtsServer> server;
  std::filesystem::path certificate;
  std::string problem;

  NtsPeer() {
    using namespace kestrave::testing;
    kestrave::Result<Certificate> made = make_certificate(folder.path(), "localhost", "localhost");
    kestrave::Status trusted = made ? enter_private_mount_namespace() : made.error();
    if (trusted) trusted = trust_only({made.value().certificate}, folder.path());
    if (trusted) trusted = localhost_on_both_families(folder.path());
    if (!trusted) {
      problem = "no NTS peer: " + trusted.error().chain();
      return;
    }
    auto started = ChronydNtsServer::start(made.value());
    if (!started) {
      problem = "no NTS peer: " + started.error().chain();
      return;
    }
    server = std::move(started).value();
    certificate = made.value().certificate;
  }
};

// Key exchanges alone, in milliseconds.
std::vector<double> time_key_exchanges(const std::string& host, std::string& problem) {
  std::vector<double> ms;
  const kestrave::Result<kestrave::NtsServerName> name = kestrave::parse_nts_host(host);
  for (int i = 0; i < KEY_EXCHANGES && name; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto exchange = kestrave::run_key_exchange(name.value(), start + 2s);
    const auto took = std::chrono::steady_clock::now() - start;
    if (!exchange) {
      problem = "key exchange failed: " + exchange.error().chain();
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(took).count());
  }
  return ms;
}

// NTS queries through one client: its key exchange first, then `count` queries.
Samples measure_nts(const std::string& host, int count, std::string& problem) {
  Samples s;
  kestrave::NtsClient client;
  if (auto first = client.query(host, 2s); !first) {
    problem = "NTS query failed: " + first.error().chain();
    return s;
  }
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    add(s, client.query(host, 1s));
    next += INTERVAL;
    std::this_thread::sleep_until(next);
  }
  return s;
}

// chronyd's client polling the same server at 1/64 s, read back from its
// measurements log (offset and peer delay in seconds).
// `server` is the rest of chronyd's "server" line, `extra` more configuration.
Samples measure_chronyd_client(const std::string& server, const std::vector<std::string>& extra,
                               int count, std::string& problem) {
  Samples s;
  std::vector<std::string> config = {
      "server " + server + " minpoll -6 maxpoll -6 noselect",
      "port 0",  // a client only: serves nothing
      "cmdport 0",
      "bindcmdaddress /",
      "pidfile {dir}/chronyd.pid",
      "logdir {dir}",
      "log measurements",
  };
  config.insert(config.end(), extra.begin(), extra.end());
  auto client = ChronydProcess::launch(config);
  if (!client) {
    problem = client.error().chain();
    return s;
  }
  const auto log_path = client.value()->folder() / "measurements.log";
  const auto deadline = std::chrono::steady_clock::now() + INTERVAL * count * 2 + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    s = Samples{};
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      // Data lines start with a date; banners with "=" or "Date".
      if (f.size() < 13 || f[0].size() != 10 || f[0][4] != '-') continue;
      s.offset_us.push_back(std::abs(std::atof(f[11].c_str())) * 1e6);
      s.delay_us.push_back(std::atof(f[12].c_str()) * 1e6);
      if (static_cast<int>(s.offset_us.size()) == count) return s;
    }
    if (!client.value()->running()) break;
  }
  problem = "chronyd client gave " + std::to_string(s.offset_us.size()) + " of " +
            std::to_string(count) + " measurements: " + client.value()->log();
  return s;
}

Samples measure_naive(std::uint16_t port, int count, std::string& problem) {
  Samples s;
  const std::string command = std::string("python3 '") + KESTRAVE_NAIVE_CLIENT + "' 127.0.0.1 " +
                              std::to_string(port) + " " + std::to_string(count) + " " +
                              std::to_string(std::chrono::duration<double>(INTERVAL).count());
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    problem = "cannot run " + command;
    return s;
  }
  char line[128];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    double offset = 0;
    double delay = 0;
    if (std::sscanf(line, "%lf %lf", &offset, &delay) == 2) {
      s.offset_us.push_back(offset);
      s.delay_us.push_back(delay);
    } else {
      ++s.failures;
    }
  }
  if (pclose(pipe) != 0 || s.offset_us.empty()) problem = "naive client failed: " + command;
  return s;
}

void print_row(const char* name, const Samples& s) {
  std::printf("%-16s %5zu %5d %12.1f %9.1f %11.1f %12.1f %9.1f\n", name, s.offset_us.size(),
              s.failures, percentile(s.offset_us, 0.5), percentile(s.offset_us, 0.9),
              percentile(s.signed_offset_us, 0.5), percentile(s.delay_us, 0.5),
              percentile(s.delay_us, 0.9));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  if (count <= 0) {
    std::fprintf(stderr, "usage: ntp_accuracy [COUNT]\n");
    return 2;
  }
  if (!kestrave::testing::in_sealed_network()) {
    std::fprintf(stderr, "ntp_accuracy: run it inside a sealed network (scripts/sealed)\n");
    return 1;
  }
  // First, while this process has one thread: the mount namespace needs it.
  const NtsPeer nts_peer;
  auto server = ChronydServer::start({.stratum = 8, .environment = {}});
  if (!server) {
    std::fprintf(stderr, "ntp_accuracy: %s\n", server.error().chain().c_str());
    return 1;
  }
  const std::uint16_t port = server.value()->port();
  std::printf("ntp_accuracy: %d exchanges per client, one every %.1f ms, chronyd on 127.0.0.1:%u\n",
              count, std::chrono::duration<double, std::milli>(INTERVAL).count(), port);

  const Samples ours = measure_query_ntp(port, count);
  std::string chronyd_problem;
  const Samples chronyd =
      measure_chronyd_client("127.0.0.1 port " + std::to_string(port), {}, count, chronyd_problem);
  std::string naive_problem;
  const Samples naive = measure_naive(port, count, naive_problem);
  std::string nts_problem = nts_peer.problem;
  Samples nts;
  Samples chronyd_nts;
  std::string chronyd_nts_problem;
  std::vector<double> key_exchange_ms;
  if (nts_peer.server) {
    nts = measure_nts(nts_peer.server->host(), count, nts_problem);
    key_exchange_ms = time_key_exchanges(nts_peer.server->host(), nts_problem);
    // chronyd as an NTS client of the same server: what the server's own NTS
    // work adds to every client's delay and offset.
    chronyd_nts = measure_chronyd_client(
        "localhost nts ntsport " + std::to_string(nts_peer.server->ke_port()),
        {"ntstrustedcerts " + nts_peer.certificate.string(), "ntsdumpdir {dir}"}, count,
        chronyd_nts_problem);
  }

  std::printf("%-16s %5s %5s %12s %9s %11s %12s %9s   (microseconds)\n", "client", "n", "fail",
              "|off| median", "|off| p90", "off median", "delay median", "delay p90");
  print_row("query_ntp", ours);
  print_row("chronyd client", chronyd);
  print_row("naive python", naive);
  print_row("NTS client", nts);
  print_row("chronyd NTS", chronyd_nts);
  std::printf("NTS key exchange: %zu timed, median %.2f ms, p90 %.2f ms\n", key_exchange_ms.size(),
              percentile(key_exchange_ms, 0.5), percentile(key_exchange_ms, 0.9));
  if (!chronyd_problem.empty()) std::printf("note: %s\n", chronyd_problem.c_str());
  if (!naive_problem.empty()) std::printf("note: %s\n", naive_problem.c_str());
  if (!nts_problem.empty()) std::printf("note: %s\n", nts_problem.c_str());
  if (!chronyd_nts_problem.empty()) std::printf("note: %s\n", chronyd_nts_problem.c_str());

  const double ours_offset = percentile(ours.offset_us, 0.5);
  const double ours_delay = percentile(ours.delay_us, 0.5);
  const double chrony_offset = percentile(chronyd.offset_us, 0.5);
  const double chrony_delay = percentile(chronyd.delay_us, 0.5);
  const double naive_offset = percentile(naive.offset_us, 0.5);
  const double naive_delay = percentile(naive.delay_us, 0.5);
  const double nts_offset = percentile(nts.offset_us, 0.5);
  const double nts_delay = percentile(nts.delay_us, 0.5);
  const double chrony_nts_offset = percentile(chronyd_nts.offset_us, 0.5);
  const double chrony_nts_delay = percentile(chronyd_nts.delay_us, 0.5);
  std::printf(
      "ntp_accuracy: n=%d median |offset| us: ours %.1f chronyd %.1f naive %.1f nts %.1f "
      "chronyd-nts %.1f; median delay us: ours %.1f chronyd %.1f naive %.1f nts %.1f chronyd-nts "
      "%.1f; ours/chronyd offset %.2f delay %.2f; ours/naive offset %.2f delay %.2f; nts/ours "
      "offset %.2f delay %.2f (chronyd's nts/plain offset %.2f delay %.2f); nts key exchange "
      "median ms %.2f\n",
      count, ours_offset, chrony_offset, naive_offset, nts_offset, chrony_nts_offset, ours_delay,
      chrony_delay, naive_delay, nts_delay, chrony_nts_delay, ours_offset / chrony_offset,
      ours_delay / chrony_delay, ours_offset / naive_offset, ours_delay / naive_delay,
      nts_offset / ours_offset, nts_delay / ours_delay, chrony_nts_offset / chrony_offset,
      chrony_nts_delay / chrony_delay, percentile(key_exchange_ms, 0.5));
  const bool complete = ours.failures == 0 && chronyd_problem.empty() && naive_problem.empty() &&
                        nts.failures == 0 && nts_problem.empty() && chronyd_nts_problem.empty();
  return complete ? 0 : 1;
}
