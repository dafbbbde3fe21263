#include "monitor/monitor_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrave::monitor {
namespace {

struct Case {
  std::vector<std::string_view> args;
  MonitorAction action;
  std::string message;  // for usage errors
};

const std::string TOO_SHORT =
    " is too short: RFC 4330 section 10 forbids polling a server more often than every 15 "
    "seconds; the least is 16";

TEST(MonitorCommandLine, ArgumentsDecideWhatTheStartDoes) {
  using enum MonitorAction;
  const std::vector<Case> cases = {
      {{}, Run, ""},
      {{"--version"}, PrintVersion, ""},
      {{"--help"}, PrintHelp, ""},
      {{"-h"}, PrintHelp, ""},
      {{"--settings", "s.txt", "--listen", "0.0.0.0:9", "--interval", "16", "--csv", "logs"},
       Run,
       ""},
      {{"--settings=s.txt", "--interval=86400"}, Run, ""},
      // A report is asked for alone.
      {{"--version", "--help"}, UsageError, "--version takes no other arguments"},
      {{"--interval", "64", "--help"}, UsageError, "--help takes no other arguments"},
      // Values: present, non-empty, once each.
      {{"--settings"}, UsageError, "--settings needs a value"},
      {{"--csv="}, UsageError, "--csv needs a value"},
      {{"--settings", "a", "--settings", "b"}, UsageError, "--settings is given twice"},
      {{"--csv", "a", "--csv=b"}, UsageError, "--csv is given twice"},
      // The interval: whole seconds, at least 16, at most a day.
      {{"--interval", "5"}, UsageError, "--interval 5" + TOO_SHORT},
      {{"--interval", "15"}, UsageError, "--interval 15" + TOO_SHORT},
      {{"--interval", "0"}, UsageError, "--interval '0' needs whole seconds"},
      {{"--interval", "-16"}, UsageError, "--interval '-16' needs whole seconds"},
      {{"--interval", "16.5"}, UsageError, "--interval '16.5' needs whole seconds"},
      {{"--interval", " 16"}, UsageError, "--interval ' 16' needs whole seconds"},
      {{"--interval", "99999999999999999999"},
       UsageError,
       "--interval '99999999999999999999' needs whole seconds"},
      {{"--interval", "86401"},
       UsageError,
       "--interval 86401 is too long; the most is 86400 (a day)"},
      // The listen address: an IP literal and a port; no names, no missing parts.
      {{"--listen", "localhost:7919"},
       UsageError,
       "--listen 'localhost:7919' needs an IPv4 address"},
      {{"--listen", "::1:7919"}, UsageError, "--listen '::1:7919' needs an IPv4 address"},
      {{"--listen", "127.0.0.1"}, UsageError, "--listen '127.0.0.1' needs ADDRESS:PORT"},
      {{"--listen", "[::1]:7919"},
       UsageError,
       "--listen '[::1]:7919' is an IPv6 address: metrics are served on IPv4 only"},
      {{"--listen", ":7919"}, UsageError, "--listen ':7919' needs an IPv4 address"},
      {{"--listen", "127.0.0.1:0"},
       UsageError,
       "--listen '127.0.0.1:0' needs a port from 1 to 65535"},
      {{"--listen", "127.0.0.1:65536"},
       UsageError,
       "--listen '127.0.0.1:65536' needs a port from 1 to 65535"},
      // Anything else.
      {{"--port", "1"}, UsageError, "unknown option '--port'"},
      {{"--setting", "a"}, UsageError, "unknown option '--setting'"},
      {{"-s", "a"}, UsageError, "unknown option '-s'"},
      {{"settings.txt"}, UsageError, "unexpected argument 'settings.txt'"},
      {{"--interval", "64", "extra"}, UsageError, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.args) shown += " [" + std::string(a) + "]";
    SCOPED_TRACE("arguments:" + shown);
    const MonitorCommandLine got = parse_monitor_command_line(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.message, c.message);
  }
}

TEST(MonitorCommandLine, ValuesAndDefaults) {
  const MonitorCommandLine none = parse_monitor_command_line({});
  EXPECT_EQ(none.options.settings, "settings.txt");
  EXPECT_EQ(none.options.listen, "127.0.0.1:7919");
  EXPECT_EQ(none.options.interval, std::chrono::seconds(64));
  EXPECT_FALSE(none.options.csv_folder);

  const std::vector<std::string_view> args = {"--csv=/var/lib/k", "--interval",     "16",
                                              "--listen",         "192.0.2.1:9999", "--settings",
                                              "/etc/m.txt"};
  const MonitorCommandLine all = parse_monitor_command_line(args);
  ASSERT_EQ(all.action, MonitorAction::Run) << all.message;
  EXPECT_EQ(all.options, (MonitorOptions{.settings = "/etc/m.txt",
                                         .listen = "192.0.2.1:9999",
                                         .interval = std::chrono::seconds(16),
                                         .csv_folder = "/var/lib/k"}));
}

TEST(MonitorCommandLine, UsageNamesEveryOptionTheDefaultPortAndFitsATerminal) {
  EXPECT_EQ(monitor_version_line(), "kestrave-monitor 0.1.0");
  const std::string usage = monitor_usage_text();
  EXPECT_EQ(usage.rfind("Usage: kestrave-monitor", 0), 0u) << usage;
  for (const char* part :
       {"--settings FILE", "--listen ADDRESS:PORT", "--interval SECONDS", "--csv FOLDER", "--help",
        "--version", "127.0.0.1:7919", "RFC 4330", "settings.txt"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace kestrave::monitor
