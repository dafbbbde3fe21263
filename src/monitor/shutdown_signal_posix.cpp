#include <signal.h>
#include <time.h>

#include <cerrno>

#include "monitor/shutdown_signal.h"

namespace kestrave::monitor {
namespace {

bool requested = false;  // only main's thread waits

sigset_t shutdown_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

Status catch_shutdown_requests() {
  const sigset_t set = shutdown_signals();
  // Threads started later inherit the mask.
  if (const int failed = pthread_sigmask(SIG_BLOCK, &set, nullptr); failed != 0) {
    return Error("cannot block SIGTERM and SIGINT", Error::from_errno(failed));
  }
  return {};
}

bool wait_for_shutdown(std::chrono::milliseconds timeout) {
  if (requested) return true;
  const sigset_t set = shutdown_signals();
  const auto secs = std::chrono::floor<std::chrono::seconds>(timeout);
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(secs.count());
  wait.tv_nsec = static_cast<long>(std::chrono::nanoseconds(timeout - secs).count());
  // EAGAIN: the time passed; EINTR: another signal (SIGCHLD, say) came first.
  requested = sigtimedwait(&set, nullptr, &wait) > 0;
  return requested;
}

void shutdown_finished() {}

}  // namespace kestrave::monitor
