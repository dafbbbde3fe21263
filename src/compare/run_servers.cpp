#include "compare/run_servers.h"

#include "ntp/address.h"
#include "ntp/pool_host.h"

namespace kestrave {

std::size_t run_server_slots(const std::vector<ServerEntry>& configured) {
  std::size_t slots = 0;
  for (const ServerEntry& s : configured) slots += is_pool_host(s.host) ? POOL_ADDRESSES_LIMIT : 1;
  return slots;
}

Result<std::vector<std::string>> resolve_pool(std::string_view target, std::size_t limit) {
  Result<std::vector<SocketAddress>> found = resolve_every_address(target, limit);
  if (!found) return found.error();
  std::vector<std::string> texts;
  for (const SocketAddress& a : found.value()) texts.push_back(a.to_string());
  return texts;
}

std::vector<RunServer> run_servers(const std::vector<ServerEntry>& configured,
                                   const PoolResolver& resolve) {
  std::vector<RunServer> servers;
  std::size_t slot = 0;
  for (const ServerEntry& s : configured) {
    if (!is_pool_host(s.host)) {
      servers.push_back({.entry = s, .slot = slot++, .unresolved = std::nullopt});
      continue;
    }
    Result<std::vector<std::string>> addresses = resolve(pool_target(s.host), POOL_ADDRESSES_LIMIT);
    if (addresses && addresses.value().empty()) {
      addresses = Error("no address for " + std::string(pool_target(s.host)));
    }
    if (!addresses) {
      servers.push_back({.entry = s, .slot = slot, .unresolved = addresses.error()});
    } else {
      const std::vector<std::string>& found = addresses.value();
      for (std::size_t i = 0; i < found.size() && i < POOL_ADDRESSES_LIMIT; ++i) {
        servers.push_back(
            {.entry = {.label = s.label + " " + std::to_string(i + 1), .host = found[i]},
             .slot = slot + i,
             .unresolved = std::nullopt});
      }
    }
    slot += POOL_ADDRESSES_LIMIT;
  }
  return servers;
}

std::vector<ServerEntry> entries_of(const std::vector<RunServer>& servers) {
  std::vector<ServerEntry> entries;
  entries.reserve(servers.size());
  for (const RunServer& s : servers) entries.push_back(s.entry);
  return entries;
}

}  // namespace kestrave
