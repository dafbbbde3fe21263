#include "runtime/runtime.h"

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <system_error>
#include <thread>

namespace kestrave {

Result<std::unique_ptr<Runtime>> Runtime::create(Options options) {
  unsigned workers = options.worker_threads;
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  const unsigned blocking = std::max(1u, options.blocking_threads);
  try {
    return std::unique_ptr<Runtime>(new Runtime(workers, blocking));
  } catch (const std::system_error& e) {
    return Error("task run time could not start its threads", Error::from_os(e.code()));
  }
}

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads)
    : workers_(worker_threads), blocking_(blocking_threads) {}

Runtime::~Runtime() {
  // Stop taking work everywhere first, then wait for the blocking jobs that are
  // running (they cannot be interrupted) before the workers they report to.
  stopping_.store(true);
  workers_.stop();
  blocking_.stop();
  blocking_.join();
  workers_.join();
}

Task<void> sleep_for(std::chrono::nanoseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  std::error_code ignored;  // nothing cancels this timer; never throw from a sleep
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace kestrave
