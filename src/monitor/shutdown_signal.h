#pragma once

#include <chrono>

#include "error/error.h"

namespace kestrave::monitor {

// The requests to end the monitor: SIGTERM and SIGINT on POSIX systems; Ctrl+C,
// Ctrl+Break, closing the console, log-off and shutdown on Windows.
//
// Called once, first thing in main, before any thread starts: on POSIX systems
// the two signals are blocked in every thread, so that none is interrupted and
// only `wait_for_shutdown` takes them.
Status catch_shutdown_requests();

// Waits until a request comes or `timeout` passes; true once one has come.
bool wait_for_shutdown(std::chrono::milliseconds timeout);

// Everything is flushed and closed: on Windows a console being closed may end the
// process now (it waits for this, up to the time Windows allows).
void shutdown_finished();

}  // namespace kestrave::monitor
