#include "config/settings_lines.h"

#include <utility>

#include "text/ascii_case.h"
#include "text/white_space.h"

namespace kestrave {
namespace {

constexpr std::string_view BASE_MARKER = "(base)";

bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

ServerLine whole_line(std::string_view text) {
  return ServerLine{std::string(text), std::string(text), is_system_host(text)};
}

ServerLine labelled(std::string_view label, std::string_view host) {
  return ServerLine{std::string(label), std::string(host), false};
}

}  // namespace

bool is_comment_line(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  return trimmed.empty() || trimmed.front() == '#';
}

std::optional<std::string_view> performance_value(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!equals_ignoring_ascii_case(trim_white_space(trimmed.substr(0, colon)), "performance")) {
    return std::nullopt;
  }
  return trim_white_space(trimmed.substr(colon + 1));
}

PerformanceLevel performance_level_of(std::string_view value) {
  return equals_ignoring_ascii_case(value, "max") ? PerformanceLevel::Max : PerformanceLevel::Low;
}

std::string remove_base_markers(std::string_view text) {
  // One pass with the output as a stack: whenever the output ends in a marker,
  // drop it, so markers that a removal joins together are caught as they form.
  // "(base)" cannot overlap itself, so every order of removals ends in this
  // same text; unlike searching the line again after each removal, it stays
  // linear in the length of the line. A marker can only be completed by its
  // ")", so the text is copied in runs up to each ")".
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t close = text.find(')');
    const std::size_t run = close == std::string_view::npos ? text.size() : close + 1;
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    if (out.size() >= BASE_MARKER.size() &&
        equals_ignoring_ascii_case(std::string_view(out).substr(out.size() - BASE_MARKER.size()),
                                   BASE_MARKER)) {
      out.resize(out.size() - BASE_MARKER.size());
    }
  }
  return out;
}

std::optional<ServerLine> parse_server_line(std::string_view line) {
  if (is_comment_line(line) || performance_value(line)) return std::nullopt;
  const std::string cleaned = remove_base_markers(trim_white_space(line));
  const std::string_view text = trim_white_space(cleaned);

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return whole_line(text);
  const std::string_view left = trim_white_space(text.substr(0, colon));
  const std::string_view right = trim_white_space(text.substr(colon + 1));
  if (right.empty()) return left.empty() ? whole_line(text) : labelled(left, right);
  if (is_system_host(right)) return ServerLine{std::string(left), std::string(right), true};
  // "name:123" is a host with a port, not a label and a host.
  if (is_ascii_digits(right) || left.empty()) return whole_line(text);
  return labelled(left, right);
}

void ServerListBuilder::add(ServerLine line) {
  if (line.system && !include_system_) return;  // leaves no trace, not even its label
  // A repeated label updates the entry holding exactly that label, also for a
  // bare "System" line: a server written as "SYSTEM:ntp.example" is another
  // entry and must not be turned into the local clock.
  if (auto it = index_of_label_.find(line.label); it != index_of_label_.end()) {
    entries_[it->second].host = std::move(line.host);
    return;
  }
  index_of_label_.emplace(line.label, entries_.size());
  entries_.push_back(ServerEntry{std::move(line.label), std::move(line.host)});
}

}  // namespace kestrave
