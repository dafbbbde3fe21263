#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ntp/query_failure.h"

namespace kestrave {

// Within one run, when each server may be asked again after what its replies
// said: a server that answers "DENY" or "RSTR" is not asked again, and each
// "RATE" doubles the server's spacing (2, 4, … up to 64 cycles between
// queries). Any other reply leaves its server's spacing as it is. Cycles count
// from 0 within the run; a new run starts from a new object.
class PolitePolling {
 public:
  static constexpr std::uint32_t MAX_SPACING = 64;

  explicit PolitePolling(std::size_t servers) : servers_(servers) {}

  // Whether `server` is asked in `cycle`.
  bool due(std::size_t server, std::uint32_t cycle) const;
  // The query of `server` started in `cycle` ended; `kiss` is the code of its
  // Kiss-o'-Death reply, when it was one.
  void on_result(std::size_t server, std::uint32_t cycle, std::optional<KissCode> kiss);

  // Cycles between two queries of `server`: 1 until it asks for less.
  std::uint32_t spacing(std::size_t server) const { return servers_.at(server).spacing; }
  bool refused(std::size_t server) const { return servers_.at(server).refused; }

 private:
  struct Server {
    std::uint32_t spacing = 1;
    std::uint64_t next_due = 0;
    bool refused = false;
  };
  std::vector<Server> servers_;
};

}  // namespace kestrave
