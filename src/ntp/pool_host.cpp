#include "ntp/pool_host.h"

#include "text/ascii_case.h"

namespace kestrave {
namespace {

constexpr std::string_view SCHEME = "pool://";

}  // namespace

bool is_pool_host(std::string_view host) {
  return host.size() >= SCHEME.size() &&
         equals_ignoring_ascii_case(host.substr(0, SCHEME.size()), SCHEME);
}

std::string_view pool_target(std::string_view host) {
  return is_pool_host(host) ? host.substr(SCHEME.size()) : host;
}

}  // namespace kestrave
