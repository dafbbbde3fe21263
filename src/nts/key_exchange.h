#pragma once

#include <cstdint>
#include <vector>

#include "error/error.h"
#include "nts/ke_records.h"
#include "nts/nts_host.h"
#include "nts/tcp_connection.h"

namespace kestrave {

struct NtsKeys {
  std::vector<std::uint8_t> c2s;  // seals our requests
  std::vector<std::uint8_t> s2c;  // opens the server's replies
};

struct KeyExchange {
  NtsKeys keys;
  KeResponse response;
};

// One NTS key exchange with `server`: TLS 1.3 with ALPN "ntske/1", the server's
// certificate checked against the system's trust store and its name, our request
// and the server's answer, then both keys exported from the session. Everything,
// the connection included, ends by `deadline`.
Result<KeyExchange> run_key_exchange(const NtsServerName& server, Deadline deadline);

}  // namespace kestrave
