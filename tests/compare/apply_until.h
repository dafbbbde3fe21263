#pragma once

#include <chrono>
#include <thread>

#include "compare/server_comparison.h"

namespace kestrave::testing {

// Applies a comparison's results until `done` holds or a generous deadline passes
// (a worker that hangs fails the test instead of stalling the run).
template <class Pred>
bool apply_until(ServerComparison& c, Pred done,
                 std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    c.apply_pending_results();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace kestrave::testing
