/*
 * Sets up what NTS tests need around the client: certificates, a trust store and hosts file of
 * their own, free ports, and a real chronyd that serves NTS. The two functions that bind-mount
 * files change what every process in the mount namespace sees, so enter_private_mount_namespace()
 * has to come before them. ChronydNtsServer::start() picks the ports, writes the configuration and
 * waits until the key exchange port accepts a connection.
 */
#include "nts_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace kestrave::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool tcp_accepts(std::uint16_t port) {
  for (int family : {AF_INET, AF_INET6}) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a->sin_port = htons(port);
      length = sizeof(*a);
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      a->sin6_port = htons(port);
      length = sizeof(*a);
    }
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    close(fd);
    if (ok) return true;
  }
  return false;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "kestrave-nts-XXXXXX").string();
  // mkdtemp() writes the chosen name over the X's in `pattern`. On failure path_ stays empty,
  // which the destructor takes to mean that there is nothing to remove.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

Result<Certificate> make_certificate(const fs::path& folder, const std::string& stem,
                                     const std::string& name) {
  Certificate made{folder / (stem + ".crt"), folder / (stem + ".key")};
  std::string alt = "DNS:" + name;
  // A client that connects by address checks the certificate against IP entries, not DNS names.
  // "IP:::1" is the prefix "IP:" followed by the address ::1.
  if (name == "localhost") alt += ",IP:127.0.0.1,IP:::1";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" + name + " -addext subjectAltName=" + alt + " -keyout '" +
      made.key.string() + "' -out '" + made.certificate.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return Error("openssl could not make a certificate");
  return made;
}

Status enter_private_mount_namespace() {
  if (unshare(CLONE_NEWNS) != 0)
    return Error("cannot make a mount namespace", Error::from_errno(errno));
  // A new mount namespace starts as a copy whose mounts may still be shared with the old one.
  // Making them all private stops later mounts from spreading back. This must follow unshare(), or
  // it would change the namespace that others use.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Error("cannot make the mounts private", Error::from_errno(errno));
  return {};
}

Status trust_only(const std::vector<fs::path>& certificates, const fs::path& folder) {
  const fs::path bundle = folder / "trusted-bundle.crt";
  {
    std::ofstream out(bundle);
    for (const fs::path& c : certificates) {
      std::ifstream in(c);
      // Inserting a stream buffer that yields no characters sets the fail bit on `out`, so a
      // missing or empty certificate file is reported by the check below.
      out << in.rdbuf();
    }
    if (!out) return Error("cannot write the bundle");
  }
  std::error_code ec;
  // A bind mount needs a target that exists. canonical() follows links to the real file and gives
  // an error when there is none.
  const fs::path system_bundle = fs::canonical("/etc/ssl/certs/ca-certificates.crt", ec);
  if (ec) return Error("no system bundle");
  if (mount(bundle.c_str(), system_bundle.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Error("cannot bind-mount the bundle", Error::from_errno(errno));
  return {};
}

std::optional<std::vector<std::uint8_t>> relay_to_ipv6(std::span<const std::uint8_t> request,
                                                        std::uint16_t port) {
  const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in6 server{};
  server.sin6_family = AF_INET6;
  server.sin6_addr = in6addr_loopback;
  server.sin6_port = htons(port);
  std::optional<std::vector<std::uint8_t>> reply;
  // Connecting a UDP socket sends nothing. It fixes the peer, so recv() takes datagrams only from
  // that address, and a refused port shows up as a socket error instead of a silent wait.
  if (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) == 1) {
      std::vector<std::uint8_t> buffer(65536);
      const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      // An error or an empty datagram leaves `reply` without a value, the same as a time-out.
      if (n > 0) {
        buffer.resize(static_cast<std::size_t>(n));
        reply = std::move(buffer);
      }
    }
  }
  close(fd);
  return reply;
}

Status localhost_on_both_families(const fs::path& folder) {
  const fs::path hosts = folder / "hosts";
  {
    std::ofstream out(hosts);
    // The block closes the stream, so the whole text is in the file before it is mounted.
    out << "127.0.0.1 localhost\n::1 localhost\n";
    if (!out) return Error("cannot write the hosts file");
  }
  std::error_code ec;
  const fs::path system_hosts = fs::canonical("/etc/hosts", ec);
  if (ec) return Error("no /etc/hosts");
  if (mount(hosts.c_str(), system_hosts.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Error("cannot bind-mount the hosts file", Error::from_errno(errno));
  return {};
}

Result<std::uint16_t> free_tcp_port() {
  for (int tries = 0; tries < 50; ++tries) {
    const int v4 = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    // sin_port is still 0, so the kernel picks a free port and getsockname() reads back which one.
    if (bind(v4, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(v4, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      close(v4);
      return Error("free TCP port", Error::from_errno(errno));
    }
    const std::uint16_t port = ntohs(a.sin_port);
    const int v6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_addr = in6addr_loopback;
    b.sin6_port = htons(port);
    // The IPv4 socket stays open while the same port is tried on ::1, so the port is held on both
    // at once. If IPv6 has it in use, another round asks for a new one. Both sockets are closed
    // before returning, so nothing reserves the port for the caller.
    const bool free6 = bind(v6, reinterpret_cast<sockaddr*>(&b), sizeof(b)) == 0;
    close(v6);
    close(v4);
    if (free6) return port;
  }
  return Error("no free TCP port found");
}

Result<std::unique_ptr<ChronydNtsServer>> ChronydNtsServer::start(
    const Certificate& certificate, const std::vector<std::string>& environment,
    bool beside_fake) {
  Result<std::uint16_t> ntp = free_udp_port();
  if (!ntp) return ntp.error();
  Result<std::uint16_t> ke = free_tcp_port();
  if (!ke) return ke.error();
  std::vector<std::string> config = {
      "port " + std::to_string(ntp.value()),
      "ntsport " + std::to_string(ke.value()),
      "local stratum 8",
      "allow 127.0.0.1",
      "allow ::1",
      "cmdport 0",
      "bindcmdaddress /",
      "pidfile {dir}/chronyd.pid",
      "logdir {dir}",
      "ntsdumpdir {dir}",
      "ntsserverkey " + certificate.key.string(),
      "ntsservercert " + certificate.certificate.string(),
  };
  if (beside_fake) {
    config.push_back("bindaddress ::1");
    config.push_back("bindaddress 127.0.0.2");
  }
  Result<std::unique_ptr<ChronydProcess>> process =
      ChronydProcess::launch(config, environment);
  if (!process) return process.error();
  // Waits up to about 250 × 20 ms = 5 s. Checking running() first means that a chronyd which
  // rejects its configuration is reported at once, with its log, and not after the full wait.
  for (int i = 0; i < 250; ++i) {
    if (!process.value()->running()) return Error("chronyd exited: " + process.value()->log());
    if (tcp_accepts(ke.value())) {
      return std::unique_ptr<ChronydNtsServer>(
          new ChronydNtsServer(std::move(process).value(), ntp.value(), ke.value()));
    }
    std::this_thread::sleep_for(20ms);
  }
  return Error("chronyd did not start serving NTS: " + process.value()->log());
}

}  // namespace kestrave::testing
