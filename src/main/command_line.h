#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrave {

// What a start with the given arguments does. Options only report about the
// program; they never change how it runs.
enum class CommandAction {
  Run,           // no arguments: open the window
  PrintVersion,  // "--version": the version line on standard output, exit 0
  PrintHelp,     // "--help": the usage on standard output, exit 0
  UsageError,    // anything else: the message and the usage on standard error, exit 2
};

struct CommandLine {
  CommandAction action = CommandAction::Run;
  std::string message;  // what was wrong, for UsageError
};

// The arguments after the program name, as given.
CommandLine parse_command_line(std::span<const std::string_view> args);

// "kestrave 0.1.0".
std::string version_line();
// The short usage text printed by --help and after a usage error.
std::string usage_text();

// The exit codes of the two reports and of a usage error.
inline constexpr int EXIT_REPORTED = 0;
inline constexpr int EXIT_USAGE = 2;

}  // namespace kestrave
