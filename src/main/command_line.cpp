#include "main/command_line.h"

#include "main/version.h"

namespace kestrave {

CommandLine parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) {
    return {};
  }
  const std::string_view first = args.front();
  const bool known = first == "--version" || first == "--help" || first == "-h";
  if (!known) {
    const bool option = first.size() > 1 && first.front() == '-';
    return {CommandAction::UsageError,
            std::string(option ? "unknown option '" : "unexpected argument '") +
                std::string(first) + "'"};
  }
  // A report is asked for alone: anything next to it is a mistake worth saying.
  if (args.size() > 1) {
    return {CommandAction::UsageError, std::string(first) + " takes no other arguments"};
  }
  return {first == "--version" ? CommandAction::PrintVersion : CommandAction::PrintHelp, {}};
}

std::string version_line() {
  return std::string("kestrave ") + VERSION;
}

std::string usage_text() {
  return "Usage: kestrave [--help | --version]\n"
         "\n"
         "Shows the current time to the millisecond, kept in step with an NTP server,\n"
         "and compares the computer's clock with several NTP servers side by side.\n"
         "\n"
         "Servers and the redraw level come from settings.txt in the current working\n"
         "directory; a default one is written there when it is missing. Started from\n"
         "the desktop menu on Linux, that directory is\n"
         "${XDG_CONFIG_HOME:-~/.config}/kestrave.\n"
         "\n"
         "Keys: Ctrl+H  a bare clock without menu or frame, in front of other windows\n"
         "      Escape  back to the normal window\n"
         "\n"
         "Options:\n"
         "  -h, --help  show this text and exit\n"
         "  --version   show the version and exit\n";
}

}  // namespace kestrave
