#include "monitor/metrics_endpoint.h"

#include <CivetServer.h>
#include <prometheus/exposer.h>
#include <prometheus/registry.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrave::monitor {
namespace {

// Threads serving requests: one slow client holds one.
constexpr const char* SERVING_THREADS = "4";
// How long a client may take to send its request or read the answer.
constexpr const char* REQUEST_TIMEOUT_MS = "5000";

// civetweb says why it could not bind through its log callback only; while the
// server starts, the first message is kept, and later ones are dropped (nothing
// is logged).
std::mutex start_mutex;
std::string start_message;
bool starting = false;

int keep_start_message(const mg_connection*, const char* message) {
  std::lock_guard lock(start_mutex);
  if (starting && start_message.empty() && message != nullptr) start_message = message;
  return 1;  // handled: civetweb prints nothing
}

// The address a connection of our own reaches the server on: the one it listens
// on, or loopback when it listens on every address.
std::string reachable_host(const std::string& listen) {
  const std::string host = listen.substr(0, listen.rfind(':'));
  return host == "0.0.0.0" ? "127.0.0.1" : host;
}

// One connection, closed at once, given at most 50 ms (a refused one can take
// seconds on some systems); any failure (the server has stopped listening) is
// of no interest.
void poke(const asio::ip::tcp::endpoint& at) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.async_connect(at, [](std::error_code) {});
  io.run_for(std::chrono::milliseconds(50));
  std::error_code ignored;
  socket.close(ignored);
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(std::unique_ptr<prometheus::Exposer> exposer, std::string host)
    : exposer_(std::move(exposer)), host_(std::move(host)) {}

MetricsEndpoint::~MetricsEndpoint() {
  // civetweb's listening thread looks at its stop flag only between waits of up
  // to two seconds. While the server stops, connections of our own end each
  // wait at once, so the program ends well within a second of being asked.
  std::error_code bad_address;
  const asio::ip::address address = asio::ip::make_address(host_, bad_address);
  const std::vector<int> ports = exposer_->GetListeningPorts();
  std::atomic<bool> stopped{false};
  std::thread waker;
  if (!bad_address && !ports.empty()) {
    const asio::ip::tcp::endpoint at(address, static_cast<unsigned short>(ports.front()));
    waker = std::thread([&stopped, at] {
      while (!stopped.load()) {
        poke(at);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  exposer_.reset();
  stopped.store(true);
  if (waker.joinable()) waker.join();
}

Result<std::unique_ptr<MetricsEndpoint>> MetricsEndpoint::start(
    const std::string& listen, const std::shared_ptr<prometheus::Registry>& registry) {
  static CivetCallbacks callbacks = [] {
    CivetCallbacks c;
    c.log_message = keep_start_message;
    return c;
  }();
  {
    std::lock_guard lock(start_mutex);
    starting = true;
    start_message.clear();
  }
  std::unique_ptr<prometheus::Exposer> exposer;
  std::string failure;
  try {
    exposer = std::make_unique<prometheus::Exposer>(
        std::vector<std::string>{"listening_ports", listen, "num_threads", SERVING_THREADS,
                                 "request_timeout_ms", REQUEST_TIMEOUT_MS},
        &callbacks);
    exposer->RegisterCollectable(registry);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::lock_guard lock(start_mutex);
  starting = false;
  if (exposer && failure.empty())
    return std::unique_ptr<MetricsEndpoint>(
        new MetricsEndpoint(std::move(exposer), reachable_host(listen)));
  // civetweb's own words say what went wrong ("cannot bind to 127.0.0.1:7919: 98
  // (Address already in use)"); the exception's are vaguer.
  return Error("cannot serve metrics on " + listen,
               Error(start_message.empty() ? failure : start_message));
}

}  // namespace kestrave::monitor
