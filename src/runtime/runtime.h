#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "error/error.h"

namespace kestrave {

// A task is a C++20 coroutine run by the run time's worker threads. It is
// suspended, holding no thread, whenever it waits: for a timer, a blocking
// job, a mutex or a semaphore permit.
template <class T = void>
using Task = asio::awaitable<T>;

// The application's task run time: a pool of worker threads for tasks and
// timers, and a separate pool for blocking jobs (network queries and the like),
// so a job that blocks for seconds never holds up a task.
//
// Destruction stops both pools and joins their threads. A blocking job already
// running is waited for; queued jobs are dropped (their waiters see "no
// result"); suspended tasks are destroyed without being resumed. Whatever uses
// the run time (tasks, blocking-job waiters, holders of a pointer to it) must
// be gone or idle by then.
class Runtime {
 public:
  struct Options {
    unsigned worker_threads = 0;     // 0: one per core, at least 2
    unsigned blocking_threads = 16;  // jobs beyond this many wait in a queue
  };

  // Fails only when the operating system refuses to start a thread.
  static Result<std::unique_ptr<Runtime>> create(Options options);
  static Result<std::unique_ptr<Runtime>> create() { return create(Options{}); }

  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return workers_.get_executor(); }

  // Whether the run time is being destroyed: a blocking job that works through a
  // queue of its own ends after the item at hand.
  bool stopping() const { return stopping_.load(); }

  // Starts a task and forgets it. `make_task` is a callable returning a
  // Task<void>; it is kept alive until the task ends, so a lambda's captures
  // stay valid inside the coroutine.
  template <class F>
  void spawn(F make_task) {
    asio::co_spawn(workers_.get_executor(), std::move(make_task), asio::detached);
  }

  // From a task: runs `job()` on the blocking pool; the task is suspended
  // meanwhile and resumes on its own executor with the job's result, or with
  // nothing when the job threw. Pass a named job, not a lambda written inside the
  // co_await: g++ 12 destroys such a temporary twice.
  template <class F, class R = std::invoke_result_t<F&>>
  Task<std::optional<R>> run_blocking(F job);

  // From a thread outside the run time (never from a task: it would hold a
  // worker thread): runs `job()` on the blocking pool and waits for it.
  // Nothing when the job threw or was dropped because the run time stopped.
  template <class F, class R = std::invoke_result_t<F&>>
  std::optional<R> wait_blocking(F job);

 private:
  Runtime(unsigned worker_threads, unsigned blocking_threads);

  template <class F, class R = std::invoke_result_t<F&>>
  static std::optional<R> run_catching(F& job) noexcept {
    try {
      return std::optional<R>(job());
    } catch (...) {
      return std::nullopt;
    }
  }

  // Declared first so it is destroyed last: dropping the blocking pool's queued
  // jobs posts their waiting tasks' frames back here to be destroyed.
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  std::atomic<bool> stopping_{false};
};

// From a task: suspends it for `d` without holding a thread.
Task<void> sleep_for(std::chrono::nanoseconds d);

template <class F, class R>
Task<std::optional<R>> Runtime::run_blocking(F job) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<R>)>(
      [this](auto handler, F work) {
        // The task's own executor: the job must not resume it on a blocking thread.
        auto home = asio::get_associated_executor(handler);
        asio::post(blocking_, [job = std::move(work), handler = std::move(handler),
                               home = std::move(home)]() mutable {
          std::optional<R> result = run_catching(job);
          asio::post(home, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      asio::use_awaitable, std::move(job));
}

template <class F, class R>
std::optional<R> Runtime::wait_blocking(F job) {
  struct State {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<R> result;
    bool done = false;
  };
  // Marks the job done when it is destroyed, whether it ran or was dropped.
  struct Finisher {
    std::shared_ptr<State> state;
    Finisher(std::shared_ptr<State> s) : state(std::move(s)) {}
    Finisher(Finisher&&) noexcept = default;
    Finisher& operator=(Finisher&&) = delete;
    ~Finisher() {
      if (!state) return;
      {
        std::lock_guard lock(state->mutex);
        state->done = true;
      }
      state->done_cv.notify_all();
    }
  };

  auto state = std::make_shared<State>();
  asio::post(blocking_, [job = std::move(job), finisher = Finisher(state)]() mutable {
    std::optional<R> result = run_catching(job);
    std::lock_guard lock(finisher.state->mutex);
    finisher.state->result = std::move(result);
  });
  std::unique_lock lock(state->mutex);
  state->done_cv.wait(lock, [&] { return state->done; });
  return std::move(state->result);
}

}  // namespace kestrave
