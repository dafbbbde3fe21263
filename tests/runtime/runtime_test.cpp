#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "runtime/async_semaphore.h"
#include "runtime/channel.h"
#include "support/test_runtime.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::make_runtime;
using testing::next;

TEST(Runtime, BlockingJobResultReachesItsTaskOnTheTasksOwnThread) {
  auto rt = make_runtime({.worker_threads = 1});
  struct Seen {
    std::optional<int> result;
    std::optional<int> thrown;
    std::thread::id before, job, after;
  };
  auto [tx, rx] = make_channel<Seen>();
  rt->spawn([&rt, tx = tx]() -> Task<void> {
    Seen seen;
    seen.before = std::this_thread::get_id();
    seen.result = co_await rt->run_blocking([&seen] {
      seen.job = std::this_thread::get_id();
      return 42;
    });
    seen.after = std::this_thread::get_id();
    seen.thrown = co_await rt->run_blocking([]() -> int { throw std::runtime_error("no"); });
    tx.send(seen);
  });
  Seen seen = next(rx);
  EXPECT_EQ(seen.result, 42);
  EXPECT_EQ(seen.thrown, std::nullopt) << "a job that ends without a result gives nothing";
  EXPECT_NE(seen.job, seen.before) << "the job ran on the blocking pool";
  EXPECT_EQ(seen.after, seen.before) << "the task resumed on its only worker thread";
}

TEST(Runtime, PlainThreadWaitsForABlockingJob) {
  auto rt = make_runtime();
  const auto caller = std::this_thread::get_id();
  std::thread::id job_thread;
  auto r = rt->wait_blocking([&] {
    job_thread = std::this_thread::get_id();
    return std::string("done");
  });
  EXPECT_EQ(r, "done");
  EXPECT_NE(job_thread, caller);
  EXPECT_EQ(rt->wait_blocking([]() -> int { throw 1; }), std::nullopt);
}

TEST(Runtime, SleepSuspendsOnlyTheSleepingTask) {
  auto rt = make_runtime({.worker_threads = 1});
  auto [tx, rx] = make_channel<std::string>();
  const auto t0 = Clock::now();
  rt->spawn([tx = tx]() -> Task<void> {
    co_await sleep_for(200ms);
    tx.send("sleeper");
  });
  rt->spawn([tx = tx]() -> Task<void> {
    tx.send("other");
    co_return;
  });
  EXPECT_EQ(next(rx), "other");
  EXPECT_EQ(next(rx), "sleeper");
  EXPECT_GE(Clock::now() - t0, 200ms);
}

// A semaphore of 8 in front of 100 jobs: never more than 8 in flight, and all
// 8 busy, so the jobs finish in about 100/8 job times.
TEST(Runtime, SemaphoreOfEightLimitsAHundredJobs) {
  auto rt = make_runtime({.blocking_threads = 16});
  constexpr int JOBS = 100;
  constexpr auto JOB_TIME = 30ms;
  auto sem = std::make_shared<AsyncSemaphore>(8);
  std::atomic<int> in_flight{0};
  std::atomic<int> max_in_flight{0};
  auto [tx, rx] = make_channel<int>();

  const auto t0 = Clock::now();
  for (int i = 0; i < JOBS; ++i) {
    rt->spawn([&, sem, tx = tx]() -> Task<void> {
      auto permit = co_await sem->acquire();
      co_await rt->run_blocking([&] {
        const int now = ++in_flight;
        for (int seen = max_in_flight;
             now > seen && !max_in_flight.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(JOB_TIME);
        --in_flight;
        return 0;
      });
      permit.release();
      tx.send(1);
    });
  }
  for (int i = 0; i < JOBS; ++i) ASSERT_EQ(next(rx), 1);
  const auto elapsed = Clock::now() - t0;

  EXPECT_EQ(max_in_flight, 8);
  EXPECT_EQ(sem->available(), 8u);
  // 13 rounds of 8 is the least the limit allows. How much longer it takes is
  // the machine's business; that 8 did run at once is shown above.
  EXPECT_GE(elapsed, 13 * JOB_TIME);
}

// Destroying the run time with work in every state: running blocking job,
// queued job waited for from a plain thread, sleeping task, task parked on a
// semaphore. Nothing may crash, hang or keep a task's frame alive.
TEST(Runtime, DestructionJoinsWithTasksAndJobsStillPending) {
  auto rt = make_runtime({.worker_threads = 2, .blocking_threads = 1});
  auto frames = std::make_shared<int>(0);  // every task holds a copy
  auto sem = std::make_shared<AsyncSemaphore>(0);
  std::atomic<bool> job_started{false}, job_finished{false}, resumed_after_job{false};

  rt->spawn([&, frames]() -> Task<void> {
    co_await rt->run_blocking([&] {
      job_started = true;
      std::this_thread::sleep_for(200ms);
      job_finished = true;
      return 0;
    });
    resumed_after_job = true;  // allowed, but only before destruction ends
  });
  rt->spawn([frames]() -> Task<void> { co_await sleep_for(1h); });
  rt->spawn([frames, sem]() -> Task<void> { auto p = co_await sem->acquire(); });
  while (!job_started) std::this_thread::sleep_for(1ms);

  // The only blocking thread is busy: this job queues and is dropped.
  std::optional<std::optional<int>> dropped;
  std::thread plain([&dropped, raw = rt.get()] { dropped = raw->wait_blocking([] { return 1; }); });
  std::this_thread::sleep_for(20ms);

  rt.reset();
  plain.join();
  EXPECT_TRUE(job_finished) << "the running job was waited for";
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(*dropped, std::nullopt) << "the queued job reports no result";
  EXPECT_EQ(frames.use_count(), 1) << "every suspended task was destroyed";
  EXPECT_EQ(sem.use_count(), 1);
  EXPECT_EQ(sem->available(), 0u);
  (void)resumed_after_job.load();
}

}  // namespace
}  // namespace kestrave
