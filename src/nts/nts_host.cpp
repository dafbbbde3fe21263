#include "nts/nts_host.h"

#include <algorithm>
#include <cctype>

namespace kestrave {
namespace {

constexpr std::string_view SCHEME = "nts://";

bool parse_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool is_nts_host(std::string_view host) {
  if (host.size() < SCHEME.size()) return false;
  return std::equal(SCHEME.begin(), SCHEME.end(), host.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

Result<NtsServerName> parse_nts_host(std::string_view host) {
  if (!is_nts_host(host)) return Error("not an NTS server: " + std::string(host));
  std::string_view rest = host.substr(SCHEME.size());
  NtsServerName server;
  std::string_view port_text;
  bool has_port = false;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Error("NTS server without closing ]");
    server.name = std::string(rest.substr(1, close - 1));
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error("NTS server: text after ]");
      port_text = after.substr(1);
      has_port = true;
    }
  } else {
    const std::size_t colon = rest.find(':');
    server.name = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = rest.substr(colon + 1);
      has_port = true;
    }
  }
  if (server.name.empty()) return Error("NTS server without a name");
  if (server.name.find_first_of(" \t/") != std::string::npos)
    return Error("NTS server name with a space or /");
  if (has_port && !parse_port(port_text, server.port))
    return Error("NTS server port not a number from 1 to 65535");
  return server;
}

std::string host_with_port(std::string_view name, std::uint16_t port) {
  const bool v6 = name.find(':') != std::string_view::npos;
  std::string text = v6 ? "[" + std::string(name) + "]" : std::string(name);
  return text + ":" + std::to_string(port);
}

}  // namespace kestrave
