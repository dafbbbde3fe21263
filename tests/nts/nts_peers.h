#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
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

// Moves this process to a mount namespace of its own (the sealed namespace the
// tests run in is shared by all of them), so that what it mounts next is seen by
// nothing else. Only while the process has one thread.
Status enter_private_mount_namespace();

// Makes the system trust `certificates` instead of its bundle: a bundle of them
// is bind-mounted over the system bundle.
Status trust_only(const std::vector<std::filesystem::path>& certificates,
                  const std::filesystem::path& folder);

// Sends `request` to [::1]:`port` and gives the reply, or nothing within a second.
std::optional<std::vector<std::uint8_t>> relay_to_ipv6(std::span<const std::uint8_t> request,
                                                        std::uint16_t port);

// Makes "localhost" name 127.0.0.1 and then ::1, as on most systems, whatever
// this one's /etc/hosts says: a file of ours bind-mounted over it.
Status localhost_on_both_families(const std::filesystem::path& folder);

// A TCP port that was free on 127.0.0.1 and ::1 when asked.
Result<std::uint16_t> free_tcp_port();

// chronyd serving NTP and NTS-KE on loopback at stratum 8; start() returns once
// its key exchange accepts connections.
class ChronydNtsServer {
 public:
  // `environment` is added to chronyd's (e.g. faketime's). With `beside_fake`,
  // chronyd serves only on ::1 and 127.0.0.2, which leaves 127.0.0.1 at its NTP
  // port to a fake server that stands between the client and chronyd.
  static Result<std::unique_ptr<ChronydNtsServer>> start(
      const Certificate& certificate, const std::vector<std::string>& environment = {},
      bool beside_fake = false);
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
