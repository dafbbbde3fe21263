#include "milli_clock/builtin_servers.h"

namespace kestrave {

std::vector<ServerEntry> builtin_server_list() {
  return {
      {"Google", "time.google.com"},
      {"Cloudflare", "time.cloudflare.com"},
      {"NICT", "ntp.nict.jp"},
  };
}

}  // namespace kestrave
