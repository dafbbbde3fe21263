#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace kestrave {

// One server line of settings.txt.
struct ServerEntry {
  std::string label;  // as written, numbering such as "1." included; may be empty
  std::string host;   // name or address, optionally ":port", or "system" in any case
  friend bool operator==(const ServerEntry&, const ServerEntry&) = default;
};

enum class PerformanceLevel { Low, Max };

// Writes the default settings.txt into the working directory when nothing by
// that name exists there; an existing file is never touched, even when empty.
Status ensure_settings_file();

// The full path of settings.txt in the working directory when something by that
// name exists there.
std::optional<std::filesystem::path> settings_file_path();

// The first performance line decides; no file, no such line or any read
// failure means Low. Lines that are not UTF-8 are skipped.
PerformanceLevel load_performance_level();

// The server list, never empty, in order of each label's first line. Entries
// whose host is "system" are left out, labels and all, unless
// `include_system`. Any line that cannot be read fails the whole list.
Result<std::vector<ServerEntry>> load_server_list(bool include_system);
// The same from the file at `path`, by the same rules, with the same errors
// (naming that file where they name settings.txt).
Result<std::vector<ServerEntry>> load_server_list_from(const std::filesystem::path& path,
                                                       bool include_system);

// True for "system" in any ASCII case: the computer's own clock, never queried.
bool is_system_host(std::string_view host);

}  // namespace kestrave
