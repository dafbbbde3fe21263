/*
 * Runs real chronyd processes as NTP servers for tests. ChronydServer::start takes a port from
 * free_udp_port, lets ChronydProcess::launch write the configuration and spawn the daemon, then
 * repeats probe_ntp_server until a valid reply arrives. ChronydProcess owns the PID and the
 * temporary folder, and its destructor ends the process before it deletes the folder. running()
 * and the destructor share reaped_, which records that the exit status has been collected and the
 * PID must no longer be used.
 */
#include "support/chronyd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kestrave::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A descriptor closed on scope exit.
struct Fd {
  // -1 means no descriptor, which is also what a failed socket() leaves here, so the destructor
  // then does nothing.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// `address` must point to an in6_addr for AF_INET6 and to an in_addr otherwise. `port` is in host
// order, and 0 lets the system choose. The socket stays open in `socket_fd`, so the port remains
// taken until that goes out of scope.
bool bind_udp(Fd& socket_fd, int family, const void* address, std::uint16_t port) {
  socket_fd.fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_fd.fd < 0) return false;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    // Without this an IPv6 wildcard socket may also claim the IPv4 side and collide with the IPv4
    // socket that free_udp_port still holds on the same port.
    const int v6only = 1;
    setsockopt(socket_fd.fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only));
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = *static_cast<const in6_addr*>(address);
    v6->sin6_port = htons(port);
    length = sizeof(*v6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_addr = *static_cast<const in_addr*>(address);
    v4->sin_port = htons(port);
    length = sizeof(*v4);
  }
  return bind(socket_fd.fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
}

// `from` must not be empty: an empty string is found at every position and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Continues after the inserted text, so a replacement that contains `from` is not expanded
    // again.
    at += to.size();
  }
  return text;
}

}  // namespace

Result<std::unique_ptr<ChronydProcess>> ChronydProcess::launch(
    const std::vector<std::string>& config, const std::vector<std::string>& environment) {
  std::string pattern = (fs::temp_directory_path() / "kestrave-chronyd-XXXXXX").string();
  // mkdtemp creates the folder and writes its final name over the X's in `pattern`.
  if (mkdtemp(pattern.data()) == nullptr) {
    return Error("chronyd temp folder", Error::from_errno(errno));
  }
  const fs::path folder = pattern;
  const fs::path config_path = folder / "chrony.conf";
  {
    // The enclosing block closes the stream, and so flushes the file, before chronyd is started to
    // read it.
    std::ofstream out(config_path);
    for (const std::string& line : config)
      out << replace_all(line, "{dir}", folder.string()) << '\n';
    if (!out) {
      fs::remove_all(folder);
      return Error("cannot write " + config_path.string());
    }
  }

  const std::string log_path = (folder / "chronyd.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added: standard output must already point at the log when it is
  // duplicated, or errors would go elsewhere.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  std::vector<std::string> args = {"chronyd", "-x", "-d", "-u", "root", "-f", config_path.string()};
  std::vector<char*> argv;
  // argv and envp hold bare pointers into these strings, so args and env_copy must stay unchanged
  // until the spawn call returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = environment;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error number itself, which is why rc and not errno
  // is reported.
  const int rc = posix_spawnp(&pid, "chronyd", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    fs::remove_all(folder);
    return Error("cannot start chronyd", Error::from_errno(rc));
  }
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<ChronydProcess>(new ChronydProcess(pid, folder));
}

ChronydProcess::~ChronydProcess() {
  if (!reaped_) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Allows 100 waits of 20 ms, about 2 s, for a normal exit before SIGKILL. The blocking waitpid
    // after that leaves no zombie.
    for (int i = 0; i < 100 && !reaped_; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        reaped_ = true;
      else
        std::this_thread::sleep_for(20ms);
    }
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // The error_code overload reports failure without throwing, as a destructor needs.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool ChronydProcess::running() {
  if (reaped_) return false;
  int status = 0;
  // WNOHANG makes this return 0 while the process lives. Once it returns the PID the status is
  // collected and the system may reuse the number.
  if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::string ChronydProcess::log() const {
  std::ifstream in(folder_ / "chronyd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<std::uint16_t> free_udp_port() {
  for (int tries = 0; tries < 50; ++tries) {
    // Let the system pick a port on the IPv4 wildcard, then make sure nothing holds
    // it on the IPv6 wildcard, or on either loopback address, either.
    Fd v4;
    const in_addr any4{htonl(INADDR_ANY)};
    if (!bind_udp(v4, AF_INET, &any4, 0)) return Error("free port", Error::from_errno(errno));
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (getsockname(v4.fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      return Error("free port", Error::from_errno(errno));
    }
    const std::uint16_t port = ntohs(bound.sin_port);
    Fd v6;
    // If the IPv6 bind fails, both sockets close and the next round tries another port; without
    // IPv6 support all 50 rounds fail. On success they close on return, which frees the port for
    // chronyd.
    if (bind_udp(v6, AF_INET6, &in6addr_any, port)) return port;
  }
  return Error("no free UDP port found");
}

bool probe_ntp_server(std::uint16_t port, int stratum, std::chrono::milliseconds timeout) {
  Fd s;
  s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(port);
  // On a UDP socket this sends nothing; it fixes the peer, so recv accepts datagrams from that
  // address and port only.
  if (connect(s.fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) return false;
  std::array<std::uint8_t, 48> request{};
  // 0x23 is binary 00 100 011: no leap warning, NTP version 4, mode 3 (client).
  request[0] = 0x23;
  request[47] = 0x5A;  // a transmit timestamp to echo
  if (send(s.fd, request.data(), request.size(), 0) != 48) return false;
  pollfd p{s.fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  std::array<std::uint8_t, 1024> reply;
  const ssize_t got = recv(s.fd, reply.data(), reply.size(), 0);
  // A server copies the request's transmit timestamp, bytes 40 to 47, into the originate field,
  // bytes 24 to 31, so 0x5A moves from byte 47 to byte 31. Mode 4 in the low three bits means
  // server. The length is tested first, so a failed recv (-1) reads no reply bytes.
  return got >= 48 && (reply[0] & 7) == 4 && reply[1] == stratum && reply[31] == 0x5A;
}

Result<std::unique_ptr<ChronydServer>> ChronydServer::start(const ChronydServerOptions& options) {
  Result<std::uint16_t> port = free_udp_port();
  if (!port) return port.error();
  const std::vector<std::string> config = {
      "port " + std::to_string(port.value()),
      "local stratum " + std::to_string(options.stratum),
      "allow 127.0.0.1",
      "allow ::1",
      "cmdport 0",  // no command socket: nothing to share between instances
      "bindcmdaddress /",
      "pidfile {dir}/chronyd.pid",
      "logdir {dir}",
  };
  Result<std::unique_ptr<ChronydProcess>> process =
      ChronydProcess::launch(config, options.environment);
  if (!process) return process.error();

  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before each probe, so a rejected configuration is reported at once with chronyd's
    // log instead of after 15 s. On an error return `process` is destroyed, which also removes the
    // folder.
    if (!process.value()->running()) {
      return Error("chronyd exited early: " + process.value()->log());
    }
    if (probe_ntp_server(port.value(), options.stratum, 100ms)) {
      return std::unique_ptr<ChronydServer>(
          new ChronydServer(std::move(process.value()), port.value(), options.stratum));
    }
  }
  return Error("chronyd did not answer: " + process.value()->log());
}

std::string libfaketime_path() {
  std::error_code ec;
  // Looks one level down for per-architecture folders such as x86_64-linux-gnu. With `ec`, a
  // missing /usr/lib gives an empty loop instead of an exception.
  for (const auto& arch : fs::directory_iterator("/usr/lib", ec)) {
    const fs::path candidate = arch.path() / "faketime" / "libfaketime.so.1";
    if (fs::exists(candidate, ec)) return candidate.string();
  }
  const fs::path plain = "/usr/lib/faketime/libfaketime.so.1";
  return fs::exists(plain, ec) ? plain.string() : std::string();
}

}  // namespace kestrave::testing
