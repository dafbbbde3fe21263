#pragma once

#include <filesystem>

namespace kestrave::testing {

// True when the only network interface is loopback, so a test's packets cannot
// leave the machine. Tests that open sockets skip themselves otherwise.
inline bool in_sealed_network() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/sys/class/net", ec)) {
    if (e.path().filename() != "lo") return false;
  }
  return !ec;
}

}  // namespace kestrave::testing

#define KESTRAVE_REQUIRE_SEALED_NETWORK()                                              \
  do {                                                                                 \
    if (!::kestrave::testing::in_sealed_network())                                     \
      GTEST_SKIP() << "not in a sealed network namespace (run through make test)";     \
  } while (0)
