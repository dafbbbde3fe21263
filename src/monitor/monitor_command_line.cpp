#include "monitor/monitor_command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "monitor/version.h"
#include "ntp/socket_platform.h"

namespace kestrave::monitor {
namespace {

constexpr std::array<std::string_view, 4> VALUE_OPTIONS = {"--settings", "--listen", "--interval",
                                                           "--csv"};

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Digits only, no sign or spaces, within [1, max].
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end || value == 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

// "ADDRESS:PORT" with an IPv4 address; why not, else. The HTTP server the
// metrics library runs on is built without IPv6, so a bracketed IPv6 address is
// refused here with that reason rather than failing later.
std::optional<std::string> listen_error(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return "needs ADDRESS:PORT";
  std::string_view address = text.substr(0, colon);
  if (!parse_count(text.substr(colon + 1), 65'535)) return "needs a port from 1 to 65535";
  SocketAddress parsed;
  const bool bracketed = address.size() > 2 && address.front() == '[' && address.back() == ']';
  if (bracketed &&
      SocketAddress::parse_ipv6(std::string(address.substr(1, address.size() - 2)), 1, parsed)) {
    return "is an IPv6 address: metrics are served on IPv4 only";
  }
  if (!SocketAddress::parse_ipv4(std::string(address), 1, parsed)) return "needs an IPv4 address";
  return std::nullopt;
}

}  // namespace

MonitorCommandLine parse_monitor_command_line(std::span<const std::string_view> args) {
  using enum MonitorAction;
  const auto fail = [](std::string message) {
    return MonitorCommandLine{UsageError, {}, std::move(message)};
  };
  MonitorCommandLine result;
  std::array<bool, VALUE_OPTIONS.size()> seen{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--version" || arg == "--help" || arg == "-h") {
      // A report is asked for alone: anything next to it is a mistake worth saying.
      if (args.size() > 1) return fail(std::string(arg) + " takes no other arguments");
      return {arg == "--version" ? PrintVersion : PrintHelp, {}, {}};
    }
    const bool option = arg.size() > 1 && arg.front() == '-';
    if (!option) return fail("unexpected argument " + quoted(arg));
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const auto known = std::find(VALUE_OPTIONS.begin(), VALUE_OPTIONS.end(), name);
    if (known == VALUE_OPTIONS.end()) return fail("unknown option " + quoted(arg));
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (value.empty()) return fail(std::string(name) + " needs a value");
    bool& given = seen[static_cast<std::size_t>(known - VALUE_OPTIONS.begin())];
    if (given) return fail(std::string(name) + " is given twice");
    given = true;

    MonitorOptions& o = result.options;
    if (name == "--settings") {
      o.settings = std::filesystem::path(std::string(value));
    } else if (name == "--csv") {
      o.csv_folder = std::filesystem::path(std::string(value));
    } else if (name == "--listen") {
      if (auto why = listen_error(value)) return fail("--listen " + quoted(value) + " " + *why);
      o.listen = std::string(value);
    } else {
      const auto secs = parse_count(value, UINT32_MAX);
      if (!secs) return fail("--interval " + quoted(value) + " needs whole seconds");
      if (*secs < static_cast<std::uint64_t>(MIN_INTERVAL.count())) {
        return fail("--interval " + std::string(value) +
                    " is too short: RFC 4330 section 10 forbids polling a server more often "
                    "than every 15 seconds; the least is 16");
      }
      if (*secs > static_cast<std::uint64_t>(MAX_INTERVAL.count())) {
        return fail("--interval " + std::string(value) + " is too long; the most is 86400 (a day)");
      }
      o.interval = std::chrono::seconds(*secs);
    }
  }
  return result;
}

std::string monitor_version_line() {
  return std::string("kestrave-monitor ") + VERSION;
}

std::string monitor_usage_text() {
  return "Usage: kestrave-monitor [--settings FILE] [--listen ADDRESS:PORT]\n"
         "                        [--interval SECONDS] [--csv FOLDER]\n"
         "       kestrave-monitor --help | --version\n"
         "\n"
         "Compares this computer's clock with every NTP server of the settings file,\n"
         "forever, and serves the offsets, verdicts and consensus as Prometheus\n"
         "metrics at http://ADDRESS:PORT/metrics. A scrape never sends a query.\n"
         "\n"
         "Options:\n"
         "  --settings FILE      the server list, read like the settings.txt of\n"
         "                       kestrave (default: settings.txt in the working\n"
         "                       directory; never written)\n"
         "  --listen ADDRESS:PORT  where the metrics are served (default\n"
         "                       127.0.0.1:7919, this computer only; IPv4 only)\n"
         "  --interval SECONDS   seconds between two queries of a server (default 64,\n"
         "                       at least 16: RFC 4330 forbids polling more often\n"
         "                       than every 15 seconds)\n"
         "  --csv FOLDER         also log every result to FOLDER/kestrave-YYYY-MM-DD.csv,\n"
         "                       one file per UTC day\n"
         "  -h, --help           show this text and exit\n"
         "  --version            show the version and exit\n"
         "\n"
         "SIGTERM or SIGINT (Ctrl+C) ends it with exit status 0.\n";
}

}  // namespace kestrave::monitor
