#pragma once

#include "runtime/async_semaphore.h"

namespace kestrave {

// A mutual-exclusion lock for tasks: a task waiting for it is suspended and
// holds no thread, and waiters get the lock in arrival order. It guards no data
// of its own (use it to order whole operations). It must outlive its guards
// and waiters.
class AsyncMutex {
 public:
  // Holds the lock until destroyed.
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) noexcept = default;
    void unlock() { permit_.release(); }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncSemaphore::Permit p) : permit_(std::move(p)) {}
    AsyncSemaphore::Permit permit_;
  };

  // From a task: the lock, once every earlier waiter has had and released it.
  Task<Guard> lock() { co_return Guard(co_await permits_.acquire()); }

  bool is_locked() const { return permits_.available() == 0; }

 private:
  AsyncSemaphore permits_{1};
};

}  // namespace kestrave
