#include "main/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrave {
namespace {

struct Case {
  std::vector<std::string_view> args;
  CommandAction action;
  std::string message;  // for usage errors
};

TEST(CommandLine, ArgumentsDecideWhatTheStartDoes) {
  using enum CommandAction;
  const std::vector<Case> cases = {
      {{}, Run, ""},
      {{"--version"}, PrintVersion, ""},
      {{"--help"}, PrintHelp, ""},
      {{"-h"}, PrintHelp, ""},
      // A report is asked for alone, in either order.
      {{"--version", "--help"}, UsageError, "--version takes no other arguments"},
      {{"--version", "--version"}, UsageError, "--version takes no other arguments"},
      {{"--version", "x"}, UsageError, "--version takes no other arguments"},
      {{"--help", "--version"}, UsageError, "--help takes no other arguments"},
      {{"--fullscreen", "--version"}, UsageError, "unknown option '--fullscreen'"},
      // No abbreviations, no values, no single-dash spellings of long options.
      {{"--vers"}, UsageError, "unknown option '--vers'"},
      {{"--version=1"}, UsageError, "unknown option '--version=1'"},
      {{"-version"}, UsageError, "unknown option '-version'"},
      {{"-V"}, UsageError, "unknown option '-V'"},
      {{"--"}, UsageError, "unknown option '--'"},
      {{"-"}, UsageError, "unexpected argument '-'"},
      {{""}, UsageError, "unexpected argument ''"},
      {{"settings.txt"}, UsageError, "unexpected argument 'settings.txt'"},
      {{"--HELP"}, UsageError, "unknown option '--HELP'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.args) shown += " [" + std::string(a) + "]";
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine got = parse_command_line(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.message, c.message);
  }
}

TEST(CommandLine, VersionLineNamesTheProgramAndItsVersion) {
  EXPECT_EQ(version_line(), "kestrave 0.1.0");
}

TEST(CommandLine, UsageSaysWhereSettingsLiveAndNamesTheKeysAndOptions) {
  const std::string usage = usage_text();
  EXPECT_EQ(usage.rfind("Usage: kestrave", 0), 0u) << usage;
  for (const char* part :
       {"settings.txt", "current working", "Ctrl+H", "Escape", "--help", "--version"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(usage.back(), '\n');
  // Fits an 80-column terminal.
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace kestrave
