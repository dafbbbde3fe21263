#pragma once

#include <memory>
#include <string>

#include "error/error.h"

namespace prometheus {
class Exposer;
class Registry;
}  // namespace prometheus

namespace kestrave::monitor {

// GET /metrics on `listen` ("127.0.0.1:7919"), served by the
// Prometheus client library's exposer from `registry` on threads of its own.
// A scrape only reads the registry. A client that sends nothing, or too much, is
// dropped after a few seconds or at once, and a few such clients still leave
// threads for the others.
class MetricsEndpoint {
 public:
  // Fails with the reason (the address in use, say) when the address cannot be served.
  static Result<std::unique_ptr<MetricsEndpoint>> start(
      const std::string& listen, const std::shared_ptr<prometheus::Registry>& registry);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

 private:
  MetricsEndpoint(std::unique_ptr<prometheus::Exposer> exposer, std::string host);
  std::unique_ptr<prometheus::Exposer> exposer_;
  std::string host_;  // where a connection of our own reaches the server
};

}  // namespace kestrave::monitor
