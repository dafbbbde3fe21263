#pragma once

#include <sys/types.h>

#include <string>

namespace kestrave::bench {

// An Xvfb of the benchmark's own on a free display (chosen with -displayfd).
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// openbox on a benchmark's display (minimizing needs a window manager), ended
// and reaped on destruction.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

// CPU time (user + system) a process has used so far, in seconds; negative when
// it cannot be read.
double process_cpu_seconds(pid_t pid);
// Resident memory of a process in MB (VmRSS), or -1.
double resident_mb(pid_t pid);
// The part of it that is the process's own (RssAnon: heap, stacks, private
// mappings), without the pages of files it maps and may share with others, such
// as libraries' code; in MB, or -1.
double private_mb(pid_t pid);

}  // namespace kestrave::bench
