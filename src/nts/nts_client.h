#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ntp/ntp.h"

namespace kestrave {

// The NTS client: per server, the keys and cookies of its last key exchange,
// kept in memory for the program's run and shared by every thread that queries.
// Each query takes one cookie and gets fresh ones from the verified reply; the
// key exchange runs again when the jar is empty or the server answered with a NAK.
class NtsClient {
 public:
  NtsClient();
  ~NtsClient();
  NtsClient(const NtsClient&) = delete;
  NtsClient& operator=(const NtsClient&) = delete;

  // One authenticated exchange with `host` ("nts://NAME[:PORT]"). The key
  // exchange, when one is due, and the NTP exchange each end within `timeout`.
  // Thread-safe; queries of one server wait for its key exchange at most `timeout`.
  Result<NtpSample> query(std::string_view host, std::chrono::nanoseconds timeout,
                          const ExchangeClocks& clocks = {});

  // What the client holds for `host`, for tests and diagnostics.
  struct Holding {
    bool keyed = false;
    std::size_t cookies = 0;
    int key_exchanges = 0;  // completed since the start
  };
  Holding holding(std::string_view host);

 private:
  struct ServerState;
  std::shared_ptr<ServerState> state_for(std::string_view host);

  std::mutex servers_lock_;
  std::map<std::string, std::shared_ptr<ServerState>, std::less<>> servers_;
};

// The program's one client, created on first use.
NtsClient& program_nts_client();

}  // namespace kestrave
