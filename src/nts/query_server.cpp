#include "nts/query_server.h"

#include "ntp/pool_host.h"
#include "nts/nts_client.h"
#include "nts/nts_host.h"

namespace kestrave {

Result<NtpSample> query_server(std::string_view host, std::chrono::nanoseconds timeout) {
  if (is_nts_host(host)) return program_nts_client().query(host, timeout);
  // The comparison asks each address of a pool on its own; the clock asks the
  // name, which tries its addresses in turn.
  return query_ntp(pool_target(host), timeout);
}

}  // namespace kestrave
