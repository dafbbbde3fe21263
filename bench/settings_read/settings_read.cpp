// Reads the largest settings.txt allowed (1 MiB) with both readers, many times,
// and prints their throughput and how much the peak memory grew: reading
// streams, so the growth should stay near the size of one line. Then how long a
// 100 MB file takes to be refused.
//
//   settings_read [REPEATS]   (default 50)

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
  const long repeats = argc > 1 ? std::atol(argv[1]) : 50;
  if (repeats <= 0) {
    std::fprintf(stderr, "usage: settings_read [REPEATS]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrave-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::current_path(dir);

  // Lines as people write them: comments, labelled servers with repeated
  // labels, whole-line hosts with ports; the performance line comes last, and
  // the whole stays within the 1 MiB a settings file may have.
  constexpr std::uintmax_t LIMIT = 1 << 20;
  const std::string last = "performance:max\n";
  std::uintmax_t lines = 0;
  {
    std::string contents;
    for (std::uintmax_t i = 0;; ++i) {
      const std::string n = std::to_string(i % 64);
      std::string line;
      switch (i % 3) {
        case 0:
          line = "# backup servers of site " + n + "\r\n";
          break;
        case 1:
          line = n + ".Site " + n + " (base) : ntp" + n + ".example.net\n";
          break;
        default:
          line = "\u3000ntp" + n + ".example.org:123\n";
          break;
      }
      if (contents.size() + line.size() + last.size() > LIMIT) break;
      contents += line;
      ++lines;
    }
    contents += last;
    ++lines;
    std::ofstream out("settings.txt", std::ios::binary);
    out << contents;
  }
  const double file_mb = static_cast<double>(fs::file_size("settings.txt")) / (1 << 20);

  const long rss_before = peak_rss_kib();
  kestrave::PerformanceLevel level{};
  const double level_s = seconds([&] {
    for (long r = 0; r < repeats; ++r) level = kestrave::load_performance_level();
  });
  std::size_t entries = 0;
  const double list_s = seconds([&] {
    for (long r = 0; r < repeats; ++r) {
      auto list = kestrave::load_server_list(true);
      entries = list ? list.value().size() : 0;
    }
  });
  const double rss_before_mb = static_cast<double>(rss_before) / 1024;
  const double rss_after_mb = static_cast<double>(peak_rss_kib()) / 1024;

  // 100 MB: refused by its size before a byte is read.
  fs::resize_file("settings.txt", std::uintmax_t{100} << 20);
  std::string refusal;
  const double refuse_s = seconds([&] {
    auto list = kestrave::load_server_list(true);
    refusal = list ? "read" : list.error().message();
  });

  fs::current_path(dir.parent_path());
  fs::remove_all(dir);

  if (level != kestrave::PerformanceLevel::Max || entries != 128) {
    std::fprintf(stderr, "settings_read: wrong result (level %s, %zu entries)\n",
                 level == kestrave::PerformanceLevel::Max ? "Max" : "Low", entries);
    return 1;
  }
  if (refusal != "settings.txt is too large") {
    std::fprintf(stderr, "settings_read: a 100 MB file gave \"%s\"\n", refusal.c_str());
    return 1;
  }
  const double read_mb = file_mb * static_cast<double>(repeats);
  std::printf("file %.2f MB, %ju lines, read %ld times by each reader\n", file_mb, lines, repeats);
  std::printf("load_performance_level  %.3f s  %.0f MB/s\n", level_s, read_mb / level_s);
  std::printf("load_server_list        %.3f s  %.0f MB/s\n", list_s, read_mb / list_s);
  std::printf("a 100 MB file refused in %.3f ms\n", refuse_s * 1e3);
  std::printf(
      "settings_read: level %.0f MB/s, list %.0f MB/s, peak RSS %.1f MB (%.1f MB before reading) "
      "for a %.2f MB file; 100 MB refused in %.3f ms\n",
      read_mb / level_s, read_mb / list_s, rss_after_mb, rss_before_mb, file_mb, refuse_s * 1e3);
  return 0;
}
