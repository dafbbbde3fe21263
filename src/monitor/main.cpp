#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "monitor/monitor_command_line.h"
#include "monitor/monitor_service.h"
#include "monitor/shutdown_signal.h"

int main(int argc, char** argv) {
  using namespace kestrave::monitor;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const MonitorCommandLine command = parse_monitor_command_line(args);
  switch (command.action) {
    case MonitorAction::Run:
      break;
    case MonitorAction::PrintVersion:
      std::printf("%s\n", monitor_version_line().c_str());
      return EXIT_REPORTED;
    case MonitorAction::PrintHelp:
      std::fputs(monitor_usage_text().c_str(), stdout);
      return EXIT_REPORTED;
    case MonitorAction::UsageError:
      std::fprintf(stderr, "kestrave-monitor: %s\n\n%s", command.message.c_str(),
                   monitor_usage_text().c_str());
      return EXIT_USAGE;
  }

  // Before any thread starts, so that every thread leaves the signals to main.
  if (kestrave::Status caught = catch_shutdown_requests(); !caught) {
    std::fprintf(stderr, "kestrave-monitor: %s\n", caught.error().chain().c_str());
    return EXIT_FAILED;
  }
  auto service = MonitorService::start(command.options, stderr);
  if (!service) {
    std::fprintf(stderr, "kestrave-monitor: %s\n", service.error().chain().c_str());
    return EXIT_FAILED;
  }
  // Results are applied a few times a second: a scrape sees them soon, and a
  // request to end is answered well within a second.
  while (!wait_for_shutdown(std::chrono::milliseconds(250))) service.value()->apply_results();
  service.value().reset();
  shutdown_finished();
  return 0;
}
