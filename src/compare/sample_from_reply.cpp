#include "compare/sample_from_reply.h"

namespace kestrave {

ComparisonSample sample_from_reply(const NtpSample& reply) {
  const OffsetAndDelay od = offset_and_delay(reply);
  return ComparisonSample{.offset_s = static_cast<double>(od.offset_ns) / 1e9,
                          .delay_s = static_cast<double>(od.delay_ns) / 1e9,
                          .stratum = reply.stratum,
                          .authenticated = reply.authenticated,
                          .server = reply.server,
                          .server_transmit = reply.t3,
                          .received = reply.t4,
                          .local_precision_s = reply.local_precision_s};
}

}  // namespace kestrave
