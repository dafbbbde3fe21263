#include "compare/polite_polling.h"

#include <algorithm>

namespace kestrave {

bool PolitePolling::due(std::size_t server, std::uint32_t cycle) const {
  const Server& s = servers_.at(server);
  return !s.refused && cycle >= s.next_due;
}

void PolitePolling::on_result(std::size_t server, std::uint32_t cycle,
                              std::optional<KissCode> kiss) {
  Server& s = servers_.at(server);
  if (kiss && refuses_service(*kiss)) s.refused = true;
  if (kiss && *kiss == KISS_RATE) s.spacing = std::min(s.spacing * 2, MAX_SPACING);
  // Spaced from the cycle its query was started in, so that a reply that comes
  // late does not push the next query further out.
  s.next_due = std::uint64_t{cycle} + s.spacing;
}

}  // namespace kestrave
