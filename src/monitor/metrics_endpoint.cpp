#include "monitor/metrics_endpoint.h"

#include <CivetServer.h>
#include <prometheus/exposer.h>
#include <prometheus/registry.h>

#include <exception>
#include <mutex>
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

}  // namespace

MetricsEndpoint::MetricsEndpoint(std::unique_ptr<prometheus::Exposer> exposer)
    : exposer_(std::move(exposer)) {}

MetricsEndpoint::~MetricsEndpoint() = default;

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
    return std::unique_ptr<MetricsEndpoint>(new MetricsEndpoint(std::move(exposer)));
  // civetweb's own words say what went wrong ("cannot bind to 127.0.0.1:7919: 98
  // (Address already in use)"); the exception's are vaguer.
  return Error("cannot serve metrics on " + listen,
               Error(start_message.empty() ? failure : start_message));
}

}  // namespace kestrave::monitor
