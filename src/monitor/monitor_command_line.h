#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrave::monitor {

// A port that no exporter on the Prometheus project's list of default ports
// uses: that list fills 9100-9999, so the monitor stays clear of the range.
inline constexpr std::uint16_t DEFAULT_PORT = 7919;
inline constexpr std::string_view DEFAULT_LISTEN = "127.0.0.1:7919";
inline constexpr std::chrono::seconds DEFAULT_INTERVAL{64};
// RFC 4330 §10: a client must not poll a server more often than every 15 s.
inline constexpr std::chrono::seconds MIN_INTERVAL{16};
// The longest poll interval of RFC 5905 (2^17 s) is a day and a half; a day is
// as seldom as a monitor is of use.
inline constexpr std::chrono::seconds MAX_INTERVAL{86'400};

enum class MonitorAction {
  Run,           // watch the servers and serve the metrics
  PrintVersion,  // "--version": the version line on standard output, exit 0
  PrintHelp,     // "--help": the usage on standard output, exit 0
  UsageError,    // anything else: the message and the usage on standard error, exit 2
};

struct MonitorOptions {
  std::filesystem::path settings = "settings.txt";
  // An IPv4 address literal and a port, as civetweb binds it.
  std::string listen{DEFAULT_LISTEN};
  std::chrono::seconds interval = DEFAULT_INTERVAL;
  std::optional<std::filesystem::path> csv_folder;
  friend bool operator==(const MonitorOptions&, const MonitorOptions&) = default;
};

struct MonitorCommandLine {
  MonitorAction action = MonitorAction::Run;
  MonitorOptions options;
  std::string message;  // what was wrong, for UsageError
};

// The arguments after the program name, as given. Each option with a value
// takes it as the next argument or after "=", at most once.
MonitorCommandLine parse_monitor_command_line(std::span<const std::string_view> args);

// "kestrave-monitor 0.1.0".
std::string monitor_version_line();
// The usage printed by --help and after a usage error.
std::string monitor_usage_text();

inline constexpr int EXIT_REPORTED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

}  // namespace kestrave::monitor
