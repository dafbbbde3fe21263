#pragma once

#include <string_view>

namespace kestrave {

// A settings host "pool://NAME" or "pool://NAME:PORT" stands for every address
// that NAME resolves to; the scheme may be written in any ASCII case.
bool is_pool_host(std::string_view host);

// The host without its "pool://": "NAME" or "NAME:PORT". Any other host as it is.
std::string_view pool_target(std::string_view host);

}  // namespace kestrave
