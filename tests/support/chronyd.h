#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "error/error.h"

namespace kestrave::testing {

// One chronyd process with all of its files in a fresh temporary folder. It runs
// in the foreground as root without dropping privileges (-d -u root) and never
// steers the system clock (-x). Stopped by its PID when this object goes away.
class ChronydProcess {
 public:
  // `config` is the whole configuration; "{dir}" in it stands for the folder.
  // `environment` entries ("NAME=value") are added to this process's environment.
  static Result<std::unique_ptr<ChronydProcess>> launch(
      const std::vector<std::string>& config, const std::vector<std::string>& environment = {});
  ~ChronydProcess();

  ChronydProcess(const ChronydProcess&) = delete;
  ChronydProcess& operator=(const ChronydProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& folder() const { return folder_; }
  // False once the process has exited.
  bool running();
  // What chronyd wrote to its standard output and error, for failure messages.
  std::string log() const;

 private:
  ChronydProcess(pid_t pid, std::filesystem::path folder) : pid_(pid), folder_(std::move(folder)) {}

  pid_t pid_;
  bool reaped_ = false;
  std::filesystem::path folder_;
};

struct ChronydServerOptions {
  // Served while unsynchronised, from the local clock at this stratum.
  int stratum = 8;
  // Added to chronyd's environment, e.g. LD_PRELOAD and FAKETIME for a clock off
  // by a known amount.
  std::vector<std::string> environment;
};

// chronyd serving NTP on 127.0.0.1 and ::1 at a port that was free when it
// started. start() returns once the server answers.
class ChronydServer {
 public:
  static Result<std::unique_ptr<ChronydServer>> start(const ChronydServerOptions& options = {});

  std::uint16_t port() const { return port_; }
  int stratum() const { return stratum_; }
  ChronydProcess& process() { return *process_; }

 private:
  ChronydServer(std::unique_ptr<ChronydProcess> process, std::uint16_t port, int stratum)
      : process_(std::move(process)), port_(port), stratum_(stratum) {}

  std::unique_ptr<ChronydProcess> process_;
  std::uint16_t port_;
  int stratum_;
};

// A UDP port that no socket uses on any loopback or wildcard address of either
// family. chronyd binds its port with SO_REUSEPORT and would silently share a
// taken one, so the check binds without that option.
Result<std::uint16_t> free_udp_port();

// Sends one plain client request to 127.0.0.1:`port` and tells whether a server
// reply of `stratum` came back within `timeout`. Independent of the client under test.
bool probe_ntp_server(std::uint16_t port, int stratum, std::chrono::milliseconds timeout);

// The path of libfaketime's preload library, or empty when it is not installed.
std::string libfaketime_path();

}  // namespace kestrave::testing
