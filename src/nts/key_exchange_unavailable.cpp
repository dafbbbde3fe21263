#include "nts/key_exchange.h"
#include "nts/nts_failures.h"

namespace kestrave {

// Builds without a TLS library: every NTS server fails with a reason that says so.
Result<KeyExchange> run_key_exchange(const NtsServerName&, Deadline) {
  return Error(NTS_UNAVAILABLE);
}

}  // namespace kestrave
