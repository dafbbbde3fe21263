// runtime_overhead: what the task run time costs. Per task started, per blocking
// job round trip (task -> blocking pool -> task), per semaphore hand-over
// between waiting tasks, and the CPU its idle threads burn while nothing runs.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "runtime/async_semaphore.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace {

using namespace std::chrono_literals;
using kestrave::AsyncSemaphore;
using kestrave::Runtime;
using kestrave::Task;
using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void drain(kestrave::Receiver<int>& rx, int n) {
  for (int i = 0; i < n; ++i) (void)rx.receive_for(60s);
}

}  // namespace

int main() {
  auto created = Runtime::create();
  if (!created.ok()) {
    std::printf("runtime_overhead: %s\n", created.error().chain().c_str());
    return 1;
  }
  Runtime& rt = *created.value();

  // Idle first, as the program mostly is: threads parked, nothing queued (once
  // they have finished starting).
  std::this_thread::sleep_for(200ms);
  auto t0 = Clock::now();
  const double cpu0 = cpu_seconds();
  std::this_thread::sleep_for(2s);
  const double idle_ms_per_s = (cpu_seconds() - cpu0) * 1000.0 / (micros_since(t0) / 1e6);
  std::printf("idle run time:               %8.3f ms of CPU per second\n", idle_ms_per_s);

  constexpr int TASKS = 50'000;
  auto [tx, rx] = kestrave::make_channel<int>();
  t0 = Clock::now();
  for (int i = 0; i < TASKS; ++i) {
    rt.spawn([tx = tx]() -> Task<void> {
      tx.send(1);
      co_return;
    });
  }
  drain(rx, TASKS);
  const double spawn_us = micros_since(t0) / TASKS;
  std::printf("task start to finish:        %8.2f us per task (%d tasks)\n", spawn_us, TASKS);

  constexpr int JOBS = 5'000;
  t0 = Clock::now();
  rt.spawn([&rt, tx = tx]() -> Task<void> {
    for (int i = 0; i < JOBS; ++i) co_await rt.run_blocking([] { return 0; });
    tx.send(1);
  });
  drain(rx, 1);
  const double job_us = micros_since(t0) / JOBS;
  std::printf("blocking job round trip:     %8.2f us per job (%d in a row)\n", job_us, JOBS);

  constexpr int WAITERS = 20'000;
  auto sem = std::make_shared<AsyncSemaphore>(8);
  t0 = Clock::now();
  for (int i = 0; i < WAITERS; ++i) {
    rt.spawn([sem, tx = tx]() -> Task<void> {
      auto permit = co_await sem->acquire();
      co_await kestrave::sleep_for(0ms);  // hold it across a suspension
      permit.release();
      tx.send(1);
    });
  }
  drain(rx, WAITERS);
  const double sem_us = micros_since(t0) / WAITERS;
  std::printf("semaphore of 8, %d tasks: %8.2f us per acquisition\n", WAITERS, sem_us);

  std::printf(
      "runtime_overhead: task %.2f us, blocking job %.2f us, semaphore hand-over %.2f us, idle "
      "%.3f ms CPU/s\n",
      spawn_us, job_us, sem_us, idle_ms_per_s);
  return 0;
}
