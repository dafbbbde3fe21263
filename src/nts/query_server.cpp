#include "nts/query_server.h"

#include "nts/nts_client.h"
#include "nts/nts_host.h"

namespace kestrave {

Result<NtpSample> query_server(std::string_view host, std::chrono::nanoseconds timeout) {
  if (is_nts_host(host)) return program_nts_client().query(host, timeout);
  return query_ntp(host, timeout);
}

}  // namespace kestrave
