#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "monitor/shutdown_signal.h"

namespace kestrave::monitor {
namespace {

std::mutex mutex;
std::condition_variable changed;
bool requested = false;
bool finished = false;  // main has flushed what it writes

BOOL WINAPI on_console_event(DWORD event) {
  std::unique_lock lock(mutex);
  requested = true;
  changed.notify_all();
  // For a closed console, log-off and shutdown the process ends when this
  // returns: give main the time Windows allows to flush the log first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (changed.wait_for(lock, std::chrono::seconds(4), [] { return finished; })) {
      // main is returning 0: returning here could end the process first, with
      // Windows' status for an ended console program instead.
      lock.unlock();
      Sleep(INFINITE);
    }
  }
  return TRUE;
}

}  // namespace

Status catch_shutdown_requests() {
  if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
    return Error(
        "cannot handle console events",
        Error::from_os(std::error_code(static_cast<int>(GetLastError()), std::system_category())));
  }
  return {};
}

bool wait_for_shutdown(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, timeout, [] { return requested; });
}

void shutdown_finished() {
  std::lock_guard lock(mutex);
  finished = true;
  changed.notify_all();
}

}  // namespace kestrave::monitor
