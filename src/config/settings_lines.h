#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/settings_file.h"

namespace kestrave {

// The rules for one line of settings.txt, apart from any file access. Every
// function takes the line as read: valid UTF-8, line end already removed.

// Empty after trimming, or starting with "#" after trimming.
bool is_comment_line(std::string_view line);

// The trimmed value of a performance line ("performance" in any ASCII case
// before the first ":"), or nothing for any other line, comments included.
std::optional<std::string_view> performance_value(std::string_view line);

// `Max` for "max" in any ASCII case, `Low` for anything else.
PerformanceLevel performance_level_of(std::string_view value);

// Removes "(base)" in any ASCII case, again and again, until none is left: a
// removal that joins the text around it into a new "(base)" removes that too.
std::string remove_base_markers(std::string_view text);

// What a server line asks for, before duplicates and system entries are
// resolved against the rest of the list.
struct ServerLine {
  std::string label;
  std::string host;
  bool system = false;  // host is the computer's own clock
  friend bool operator==(const ServerLine&, const ServerLine&) = default;
};

// The server line `line` stands for, or nothing for a comment or a
// performance line.
std::optional<ServerLine> parse_server_line(std::string_view line);

// Collects server lines into a list: labels stay unique (exact comparison),
// a repeated label gives its entry the new host where it stands, and system
// entries are left out entirely unless `include_system`.
class ServerListBuilder {
 public:
  explicit ServerListBuilder(bool include_system) : include_system_(include_system) {}

  void add(ServerLine line);
  const std::vector<ServerEntry>& entries() const { return entries_; }
  std::vector<ServerEntry> take() { return std::move(entries_); }

 private:
  bool include_system_;
  std::vector<ServerEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_of_label_;
};

}  // namespace kestrave
