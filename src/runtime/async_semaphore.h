#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>

#include "runtime/runtime.h"

namespace kestrave {

// A counting semaphore for tasks. A task waiting for a permit is suspended and
// holds no thread. Permits are handed to waiters strictly in arrival order: a
// released permit goes straight to the longest waiter, never to a newcomer.
//
// The semaphore must outlive its permits and its waiters (tasks keep it in a
// shared_ptr).
class AsyncSemaphore {
 public:
  // Returns its permit on destruction; movable, not copyable.
  class Permit {
   public:
    Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    ~Permit() { release(); }

    // Gives the permit back early.
    void release() {
      if (owner_) std::exchange(owner_, nullptr)->release_one();
    }

   private:
    friend class AsyncSemaphore;
    explicit Permit(AsyncSemaphore* owner) : owner_(owner) {}
    AsyncSemaphore* owner_;
  };

  explicit AsyncSemaphore(std::size_t permits) : available_(permits) {}
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  // From a task: a permit, once one is free and every earlier waiter has had one.
  Task<Permit> acquire();

  // A permit if one is free and nobody is waiting; never waits.
  std::optional<Permit> try_acquire();

  std::size_t available() const;

 private:
  struct Waiter;

  void release_one();

  mutable std::mutex mutex_;
  std::size_t available_;
  std::list<Waiter*> waiters_;  // arrival order
};

}  // namespace kestrave
