#include "runtime/async_semaphore.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <system_error>

namespace kestrave {

// One suspended acquire, living in the waiting task's coroutine frame.
//
// The task sleeps on a timer that never expires; granting a permit cancels the
// timer, which resumes the task on its own executor. Parking on an Asio timer
// rather than keeping the task's completion handler here means the run time
// owns every suspended task: when it is destroyed it destroys them, instead of
// leaving frames that keep this semaphore (and themselves) alive in a cycle.
struct AsyncSemaphore::Waiter {
  Waiter(AsyncSemaphore& s, asio::any_io_executor ex)
      : sem(s), timer(std::move(ex), asio::steady_timer::time_point::max()) {}

  // Normally the waiter has been granted and resumed. It is destroyed unresumed
  // only when the run time drops its suspended tasks: leave the queue, or hand
  // back a permit that was granted but never taken up.
  ~Waiter() {
    bool give_back = false;
    {
      std::lock_guard lock(sem.mutex_);
      if (!granted) {
        sem.waiters_.erase(position);
      } else {
        give_back = !taken;
      }
    }
    if (give_back) sem.release_one();
  }

  AsyncSemaphore& sem;
  asio::steady_timer timer;
  std::list<Waiter*>::iterator position;
  bool granted = false;  // under sem.mutex_
  bool taken = false;    // only the waiting task touches it
};

Task<AsyncSemaphore::Permit> AsyncSemaphore::acquire() {
  if (auto permit = try_acquire()) co_return std::move(*permit);

  Waiter waiter(*this, co_await asio::this_coro::executor);
  // The initiation runs once this task is suspended, so the permit may be
  // granted from any thread straight after it is queued.
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&waiter](auto handler) {
        std::lock_guard lock(waiter.sem.mutex_);
        waiter.timer.async_wait(
            [handler = std::move(handler)](std::error_code) mutable { std::move(handler)(); });
        if (waiter.sem.waiters_.empty() && waiter.sem.available_ > 0) {
          // A permit came back between the fast path and here.
          --waiter.sem.available_;
          waiter.granted = true;
          waiter.timer.cancel();
        } else {
          waiter.position = waiter.sem.waiters_.insert(waiter.sem.waiters_.end(), &waiter);
        }
      },
      asio::use_awaitable);
  waiter.taken = true;
  co_return Permit(this);
}

std::optional<AsyncSemaphore::Permit> AsyncSemaphore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (available_ == 0 || !waiters_.empty()) return std::nullopt;
  --available_;
  return Permit(this);
}

std::size_t AsyncSemaphore::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

void AsyncSemaphore::release_one() {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    ++available_;
    return;
  }
  // Hand the permit over directly so no newcomer can overtake the waiter.
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  next->granted = true;
  next->timer.cancel();
}

}  // namespace kestrave
