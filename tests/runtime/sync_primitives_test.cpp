/*
 * Checks that a task waiting for an AsyncMutex, an AsyncSemaphore or a blocking job gives up its
 * worker thread, and that locks and permits are handed over in arrival order. Tasks report through
 * a channel which the test thread drains with next(), so the order of the messages is what the
 * tests judge. Where order matters the runtime has one worker, and the test waits for the holder's
 * first message before it spawns the competitors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/async_mutex.h"
#include "runtime/async_semaphore.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/test_runtime.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;

// With one worker, spawn order is run order, and a task that blocked the thread would stop all the
// others.
std::unique_ptr<Runtime> one_worker() {
  return testing::make_runtime({.worker_threads = 1});
}
using testing::next;

// With a single worker thread, a task that waits must give the thread up: the
// holder can only release and the bystander can only run if it does.
struct WaitCase {
  // Becomes the suffix of the generated test's name, so GoogleTest accepts letters, digits and
  // underscores only.
  std::string name;
  // Spawns a task that takes the resource, reports "held", keeps it 150 ms.
  std::function<void(Runtime&, Sender<std::string>)> hold;
  // Spawns a task that waits for the resource and then reports "waiter".
  std::function<void(Runtime&, Sender<std::string>)> wait;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class WaitingHoldsNoThread : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitingHoldsNoThread, AnotherTaskRunsMeanwhile) {
  auto rt = one_worker();
  auto [tx, rx] = make_channel<std::string>();
  GetParam().hold(*rt, tx);
  // Without this wait the waiter might find the resource free and prove nothing.
  ASSERT_EQ(next(rx), "held");
  GetParam().wait(*rt, tx);
  rt->spawn([tx = tx]() -> Task<void> {
    tx.send("bystander");
    co_return;
  });
  // The resource stays busy for 150 ms while the bystander needs only a turn on the worker, so its
  // message has to come first.
  EXPECT_EQ(next(rx), "bystander");
  EXPECT_EQ(next(rx), "waiter");
}

// Shared by the captureless lambdas below. Each task copies the pointer, so its frame keeps the
// primitive alive.
auto the_mutex = std::make_shared<AsyncMutex>();
auto the_semaphore = std::make_shared<AsyncSemaphore>(1);

INSTANTIATE_TEST_SUITE_P(
    Resources, WaitingHoldsNoThread,
    ::testing::Values(WaitCase{"Mutex",
                               [](Runtime& rt, Sender<std::string> tx) {
                                 rt.spawn([tx, m = the_mutex]() -> Task<void> {
                                   auto g = co_await m->lock();
                                   tx.send("held");
                                   // The guard g lives in the coroutine frame, so the lock is held
                                   // across this suspension and given up when the body ends.
                                   co_await sleep_for(150ms);
                                 });
                               },
                               [](Runtime& rt, Sender<std::string> tx) {
                                 rt.spawn([tx, m = the_mutex]() -> Task<void> {
                                   auto g = co_await m->lock();
                                   tx.send("waiter");
                                 });
                               }},
                      WaitCase{"Semaphore",
                               [](Runtime& rt, Sender<std::string> tx) {
                                 rt.spawn([tx, s = the_semaphore]() -> Task<void> {
                                   auto p = co_await s->acquire();
                                   tx.send("held");
                                   co_await sleep_for(150ms);
                                 });
                               },
                               [](Runtime& rt, Sender<std::string> tx) {
                                 rt.spawn([tx, s = the_semaphore]() -> Task<void> {
                                   auto p = co_await s->acquire();
                                   tx.send("waiter");
                                 });
                               }},
                      WaitCase{"BlockingJob",
                               [](Runtime&, Sender<std::string> tx) { tx.send("held"); },
                               [](Runtime& rt, Sender<std::string> tx) {
                                 rt.spawn([tx, &rt]() -> Task<void> {
                                   // The job is itself the thing waited for, which is why this
                                   // case's hold step merely sends "held". The sleep occupies a
                                   // blocking thread, not the worker.
                                   co_await rt.run_blocking([] {
                                     std::this_thread::sleep_for(150ms);
                                     return 0;
                                   });
                                   tx.send("waiter");
                                 });
                               }}),
    [](const auto& test) { return test.param.name; });

TEST(AsyncMutex, AdmitsOneAtATimeInArrivalOrder) {
  auto rt = one_worker();
  auto m = std::make_shared<AsyncMutex>();
  auto [tx, rx] = make_channel<int>();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};

  rt->spawn([m, tx = tx]() -> Task<void> {
    auto g = co_await m->lock();
    // -1 cannot be mistaken for a waiter, whose numbers run from 0 to 9.
    tx.send(-1);
    co_await sleep_for(50ms);  // everyone below queues meanwhile
  });
  ASSERT_EQ(next(rx), -1);
  // One worker runs tasks in the order spawned, so this is the arrival order.
  constexpr int WAITERS = 10;
  for (int i = 0; i < WAITERS; ++i) {
    // i is captured by value, because the loop variable has moved on by the time the task runs.
    rt->spawn([&, m, i, tx = tx]() -> Task<void> {
      auto g = co_await m->lock();
      if (++inside != 1) ++overlaps;
      tx.send(i);
      co_await sleep_for(2ms);  // a chance for anyone to barge in
      // Runs before g is destroyed, so the next holder starts from 0. A count of 2 above would
      // mean two holders at once.
      --inside;
    });
  }
  for (int i = 0; i < WAITERS; ++i) EXPECT_EQ(next(rx), i);
  EXPECT_EQ(overlaps, 0);
}

TEST(AsyncMutex, IsExclusiveAcrossManyWorkers) {
  auto rt = Runtime::create({.worker_threads = 4});
  ASSERT_TRUE(rt.ok());
  auto m = std::make_shared<AsyncMutex>();
  auto [tx, rx] = make_channel<int>();
  int counter = 0;  // guarded by m only: TSan checks the handover
  constexpr int TASKS = 200;
  for (int i = 0; i < TASKS; ++i) {
    rt.value()->spawn([&counter, m, tx = tx]() -> Task<void> {
      auto g = co_await m->lock();
      // Read, suspend, write: if two tasks were inside together, both could read 5 and both write
      // 6, and the total would fall short of 200.
      const int seen = counter;
      co_await sleep_for(0ms);
      counter = seen + 1;
      // Unlocking before sending means that after 200 messages no task still holds the lock or
      // touches counter, so both can be checked below.
      g.unlock();
      tx.send(0);
    });
  }
  for (int i = 0; i < TASKS; ++i) next(rx);
  EXPECT_EQ(counter, TASKS);
  EXPECT_FALSE(m->is_locked());
}

TEST(AsyncSemaphore, NewcomerCannotOvertakeAWaiter) {
  auto rt = one_worker();
  auto sem = std::make_shared<AsyncSemaphore>(1);
  auto [tx, rx] = make_channel<std::string>();
  rt->spawn([sem, tx = tx]() -> Task<void> {
    auto p = co_await sem->acquire();
    tx.send("first");
    co_await sleep_for(50ms);
  });
  ASSERT_EQ(next(rx), "first");
  rt->spawn([sem, tx = tx]() -> Task<void> {
    auto p = co_await sem->acquire();
    tx.send("waiter");
    co_await sleep_for(50ms);
  });
  rt->spawn([sem, tx = tx]() -> Task<void> {
    // Runs once the waiter has queued and while the first task still sleeps with the permit, so
    // the refusal arrives before "waiter".
    tx.send(sem->try_acquire() ? "overtook" : "refused");
    co_return;
  });
  EXPECT_EQ(next(rx), "refused");
  EXPECT_EQ(next(rx), "waiter");
}

}  // namespace
}  // namespace kestrave
