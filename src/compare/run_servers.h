#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_file.h"
#include "error/error.h"

namespace kestrave {

// The most addresses of one pool a run asks.
inline constexpr std::size_t POOL_ADDRESSES_LIMIT = 16;

// One server of a run. A pool line becomes one per address, "LABEL 1", "LABEL 2",
// … with the address as its host; a pool that resolves to nothing stays one
// server, "LABEL" with its pool host, that fails with the resolver's reason.
struct RunServer {
  ServerEntry entry;
  // The same for the same settings line and address position in every run, so
  // that a query still outstanding from an earlier run is counted against it.
  std::size_t slot = 0;
  std::optional<Error> unresolved;
};

// The slots the settings' servers need: one a line, POOL_ADDRESSES_LIMIT a pool.
std::size_t run_server_slots(const std::vector<ServerEntry>& configured);

// The address texts ("192.0.2.1:123", "[2001:db8::1]:123") of a pool's target
// ("NAME" or "NAME:PORT"), in the resolver's order, each once, at most `limit`.
using PoolResolver =
    std::function<Result<std::vector<std::string>>(std::string_view target, std::size_t limit)>;
// The operating system's resolver. Blocks: never call it on the GUI thread.
Result<std::vector<std::string>> resolve_pool(std::string_view target, std::size_t limit);

// The servers of one run, in settings order, each pool line looked up with
// `resolve` (only when there is one).
std::vector<RunServer> run_servers(const std::vector<ServerEntry>& configured,
                                   const PoolResolver& resolve);

// The entries of the run's servers, for the cards.
std::vector<ServerEntry> entries_of(const std::vector<RunServer>& servers);

}  // namespace kestrave
