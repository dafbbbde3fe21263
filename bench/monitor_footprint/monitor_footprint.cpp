// monitor_footprint [SECONDS]: resident memory and CPU share of one core of
// kestrave-monitor watching 100 loopback NTP servers at its shortest interval
// (16 s), scraped every 15 s as Prometheus would, over SECONDS (default 60) after
// its first cycle. Run it inside a sealed network (scripts/sealed).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_ntp_server.h"
#include "support/sealed_network.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using kestrave::bench::process_cpu_seconds;
using kestrave::bench::resident_mb;
using kestrave::testing::FakeNtpServer;

constexpr int SERVERS = 100;
constexpr auto SCRAPE_EVERY = 15s;

// GET /metrics on 127.0.0.1:`port`: the size of the answer, or -1.
long scrape(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  long total = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const std::string request = "GET /metrics HTTP/1.0\r\nHost: bench\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      total = 0;
      char buf[16384];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) total += n;
    }
  }
  close(fd);
  return total;
}

std::uint16_t free_tcp_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (argc > 2 || seconds <= 0) {
    std::fprintf(stderr, "usage: monitor_footprint [SECONDS]\n");
    return 2;
  }
  if (!kestrave::testing::in_sealed_network()) {
    std::fprintf(stderr, "monitor_footprint: run it inside a sealed network (scripts/sealed)\n");
    return 1;
  }
  std::vector<std::unique_ptr<FakeNtpServer>> servers;
  std::string settings;
  for (int i = 0; i < SERVERS; ++i) {
    auto server = FakeNtpServer::start(AF_INET, [](std::span<const std::uint8_t> request) {
      return std::optional(FakeNtpServer::good_reply(request));
    });
    if (!server) {
      std::fprintf(stderr, "monitor_footprint: %s\n", server.error().chain().c_str());
      return 1;
    }
    settings += std::to_string(i) + ".S:" + server.value()->host() + "\n";
    servers.push_back(std::move(server).value());
  }
  char folder_template[] = "/tmp/kestrave-footprint-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_template);
  std::ofstream(folder / "settings.txt") << settings;
  const std::uint16_t port = free_tcp_port();
  const std::string listen = "127.0.0.1:" + std::to_string(port);

  const pid_t pid = fork();
  if (pid == 0) {
    execl(KESTRAVE_MONITOR, KESTRAVE_MONITOR, "--settings", (folder / "settings.txt").c_str(),
          "--listen", listen.c_str(), "--interval", "16", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Its first cycle: every server asked once.
  const auto started = std::chrono::steady_clock::now();
  auto asked = [&servers] {
    int n = 0;
    for (const auto& s : servers) n += s->requests() > 0;
    return n;
  };
  while (asked() < SERVERS && std::chrono::steady_clock::now() - started < 15s) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(2s);
  const long first_scrape = scrape(port);
  const double rss_start = resident_mb(pid);

  const double c0 = process_cpu_seconds(pid);
  const auto t0 = std::chrono::steady_clock::now();
  int scrapes = 0;
  long last_scrape = first_scrape;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    const auto left =
        std::chrono::duration<double>(seconds) - (std::chrono::steady_clock::now() - t0);
    std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(left, SCRAPE_EVERY));
    last_scrape = scrape(port);
    ++scrapes;
  }
  const double c1 = process_cpu_seconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double rss_end = resident_mb(pid);
  int total_requests = 0;
  for (const auto& s : servers) total_requests += s->requests();

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(folder);
  if (first_scrape <= 0 || c0 < 0 || c1 < 0) {
    std::fprintf(stderr, "monitor_footprint: the monitor did not serve its metrics\n");
    return 1;
  }
  const double cpu = (c1 - c0) / wall * 100;
  std::printf(
      "kestrave-monitor, %d loopback servers every 16 s, %.0f s: %d queries, %d scrapes "
      "of %ld bytes; exit status %d\n",
      SERVERS, wall, total_requests, scrapes, last_scrape,
      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf(
      "monitor_footprint: cpu=%.2f %% of one core (aim <= 1), rss=%.1f MB at start, "
      "%.1f MB after %.0f s (aim <= 15)\n",
      cpu, rss_start, rss_end, wall);
  return 0;
}
