#pragma once

#include <chrono>
#include <string_view>

#include "ntp/ntp.h"

namespace kestrave {

// One exchange with a configured server: NTS for an "nts://" host (through the
// program's one NtsClient, so that the clock and the comparison share its keys
// and cookies), the plain exchange for every other ("pool://NAME" as NAME).
Result<NtpSample> query_server(std::string_view host, std::chrono::nanoseconds timeout);

}  // namespace kestrave
