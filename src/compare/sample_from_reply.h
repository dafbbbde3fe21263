#pragma once

#include "compare/comparison_types.h"
#include "ntp/ntp.h"

namespace kestrave {

// What one exchange tells of a server, as the comparison and the clock keep it:
// offset and delay in seconds, and what the reply said of the server's clock.
ComparisonSample sample_from_reply(const NtpSample& reply);

}  // namespace kestrave
