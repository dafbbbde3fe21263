#pragma once

// What the settings-file tests read back, shared by the portable and the POSIX ones.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/settings_file.h"

namespace kestrave::testing {

constexpr std::string_view DEFAULTS =
    "performance:LOW\n"
    "0.system:system\n"
    "1.Google:time.google.com\n"
    "2.Cloudflare:time.cloudflare.com\n";

using Entries = std::vector<ServerEntry>;
// What load_server_list gives: the entries, or the message of its error.
using Loaded = std::variant<Entries, std::string>;

inline Loaded load(bool include_system) {
  auto list = load_server_list(include_system);
  if (!list) return list.error().message();
  return list.value();
}

// The OS error under an Error, or -1.
inline int os_cause(const Error& e) {
  return e.cause() && e.cause()->os_code() ? e.cause()->os_code()->value() : -1;
}

}  // namespace kestrave::testing
