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
      {{}, kRun, ""},
      {{"--version"}, kPrintVersion, ""},
      {{"--help"}, kPrintHelp, ""},
      {{"-h"}, kPrintHelp, ""},
      // A report is asked for alone, in either order.
      {{"--version", "--help"}, kUsageError, "--version takes no other arguments"},
      {{"--version", "--version"}, kUsageError, "--version takes no other arguments"},
      {{"--version", "x"}, kUsageError, "--version takes no other arguments"},
      {{"--help", "--version"}, kUsageError, "--help takes no other arguments"},
      {{"--fullscreen", "--version"}, kUsageError, "unknown option '--fullscreen'"},
      // No abbreviations, no values, no single-dash spellings of long options.
      {{"--vers"}, kUsageError, "unknown option '--vers'"},
      {{"--version=1"}, kUsageError, "unknown option '--version=1'"},
      {{"-version"}, kUsageError, "unknown option '-version'"},
      {{"-V"}, kUsageError, "unknown option '-V'"},
      {{"--"}, kUsageError, "unknown option '--'"},
      {{"-"}, kUsageError, "unexpected argument '-'"},
      {{""}, kUsageError, "unexpected argument ''"},
      {{"settings.txt"}, kUsageError, "unexpected argument 'settings.txt'"},
      {{"--HELP"}, kUsageError, "unknown option '--HELP'"},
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
