#pragma once

#include <net/if.h>

#include <cstring>

namespace kestrave::testing {

// True when the only network interface is loopback, so a test's packets cannot
// leave the machine. Tests that open sockets skip themselves otherwise.
// Asks the kernel about this process's own network namespace: /sys/class/net
// would still show the outer namespace unless sysfs were mounted again inside.
inline bool in_sealed_network() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  bool only_loopback = true;
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) only_loopback = false;
  }
  if_freenameindex(interfaces);
  return only_loopback;
}

}  // namespace kestrave::testing

#define KESTRAVE_REQUIRE_SEALED_NETWORK()                                          \
  do {                                                                             \
    if (!::kestrave::testing::in_sealed_network())                                 \
      GTEST_SKIP() << "not in a sealed network namespace (run through make test)"; \
  } while (0)
