// Reads a large settings.txt with both readers and prints their throughput
// and how much the peak memory grew: reading streams, so the growth should
// stay near the size of one line, whatever the size of the file.
//
//   settings_read [MEGABYTES]   (default 100)

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings_file.h"

namespace {

long peak_rss_kib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <class F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  if (megabytes <= 0) {
    std::fprintf(stderr, "usage: settings_read [MEGABYTES]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrave-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::current_path(dir);

  // Lines as people write them: comments, labelled servers with repeated
  // labels, whole-line hosts with ports; the performance line comes last.
  const auto bytes_wanted = static_cast<std::uintmax_t>(megabytes) << 20;
  std::uintmax_t lines = 0;
  {
    std::ofstream out("settings.txt", std::ios::binary);
    std::string chunk;
    while (static_cast<std::uintmax_t>(out.tellp()) < bytes_wanted) {
      chunk.clear();
      for (int i = 0; i < 1000; ++i, lines += 3) {
        const std::string n = std::to_string(lines % 64);
        chunk += "# backup servers of site " + n + "\r\n";
        chunk += n + ".Site " + n + " (base) : ntp" + n + ".example.net\n";
        chunk += "\u3000ntp" + n + ".example.org:123\n";
      }
      out << chunk;
    }
    out << "performance:max\n";
    ++lines;
  }
  const double file_mb = static_cast<double>(fs::file_size("settings.txt")) / (1 << 20);

  const long rss_before = peak_rss_kib();
  kestrave::PerformanceLevel level{};
  const double level_s = seconds([&] { level = kestrave::load_performance_level(); });
  std::size_t entries = 0;
  const double list_s = seconds([&] {
    auto list = kestrave::load_server_list(true);
    entries = list ? list.value().size() : 0;
  });
  const double rss_before_mb = static_cast<double>(rss_before) / 1024;
  const double rss_after_mb = static_cast<double>(peak_rss_kib()) / 1024;

  fs::current_path(dir.parent_path());
  fs::remove_all(dir);

  if (level != kestrave::PerformanceLevel::Max || entries != 128) {
    std::fprintf(stderr, "settings_read: wrong result (level %s, %zu entries)\n",
                 level == kestrave::PerformanceLevel::Max ? "Max" : "Low", entries);
    return 1;
  }
  std::printf("file %.0f MB, %ju lines\n", file_mb, lines);
  std::printf("load_performance_level  %.2f s  %.0f MB/s\n", level_s, file_mb / level_s);
  std::printf("load_server_list        %.2f s  %.0f MB/s\n", list_s, file_mb / list_s);
  std::printf(
      "settings_read: level %.0f MB/s, list %.0f MB/s, peak RSS %.1f MB (%.1f MB before reading) "
      "for a %.0f MB file\n",
      file_mb / level_s, file_mb / list_s, rss_after_mb, rss_before_mb, file_mb);
  return 0;
}
