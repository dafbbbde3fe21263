#pragma once

#include <vector>

#include "config/settings_file.h"

namespace kestrave {

// The servers the clock falls back on when the settings file gives no list.
std::vector<ServerEntry> builtin_server_list();

}  // namespace kestrave
