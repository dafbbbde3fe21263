#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "error/error.h"
#include "support/chronyd.h"

namespace kestrave::testing {

// A folder removed with everything in it when this object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A self-signed certificate and its key for `name` (a DNS name and, for
// "localhost", also 127.0.0.1 and ::1), made with the openssl command.
struct Certificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};
Result<Certificate> make_certificate(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& name);

// Makes the system trust `certificates` instead of its bundle, for this process's
// mount namespace: a bundle of them is bind-mounted over the system bundle. The
// test runs in a namespace of its own (see with-private-mounts), so nothing
// outside it sees the change.
Status trust_only(const std::vector<std::filesystem::path>& certificates,
                  const std::filesystem::path& folder);

// A TCP port that was free on 127.0.0.1 and ::1 when asked.
Result<std::uint16_t> free_tcp_port();

// chronyd serving NTP and NTS-KE on loopback at stratum 8; start() returns once
// its key exchange accepts connections.
class ChronydNtsServer {
 public:
  // `environment` is added to chronyd's (e.g. faketime's); a `bind_address` such
  // as "::1" keeps NTP and the key exchange to it, which leaves 127.0.0.1 at the
  // same port to a fake server.
  static Result<std::unique_ptr<ChronydNtsServer>> start(
      const Certificate& certificate, const std::vector<std::string>& environment = {},
      const std::string& bind_address = {});
  std::uint16_t ntp_port() const { return ntp_port_; }
  std::uint16_t ke_port() const { return ke_port_; }
  ChronydProcess& process() { return *process_; }
  // "nts://localhost:KE_PORT".
  std::string host() const { return "nts://localhost:" + std::to_string(ke_port_); }

 private:
  ChronydNtsServer(std::unique_ptr<ChronydProcess> process, std::uint16_t ntp, std::uint16_t ke)
      : process_(std::move(process)), ntp_port_(ntp), ke_port_(ke) {}
  std::unique_ptr<ChronydProcess> process_;
  std::uint16_t ntp_port_;
  std::uint16_t ke_port_;
};

}  // namespace kestrave::testing
