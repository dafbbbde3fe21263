#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "milli_clock/sync_worker.h"
#include "ntp/ntp.h"

namespace kestrave::testing {

// A sample whose offset and delay come out as given.
inline NtpSample sample_with(std::chrono::nanoseconds offset, std::chrono::nanoseconds delay) {
  const auto t1 = std::chrono::time_point_cast<std::chrono::nanoseconds>(WallClock::now());
  NtpSample s;
  s.t1 = t1;
  s.t2 = t1 + offset + delay / 2;
  s.t3 = s.t2;
  s.t4 = t1 + delay;
  s.stratum = 2;
  // A synchronised server's clock, set a while before it answered.
  s.server.reference_time = s.t3 - std::chrono::seconds(10);
  s.server.precision = -20;
  return s;
}

// Stands in for query_ntp: records every call and answers from a script,
// without touching the network. Can hold a call until released.
class FakeQuery {
 public:
  struct Call {
    std::string host;
    std::chrono::nanoseconds timeout;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point returned;
  };
  // Given the call's number (from 0), gives its answer.
  using Script = std::function<Result<NtpSample>(std::size_t call)>;

  explicit FakeQuery(Script script =
                         [](std::size_t) {
                           return Result<NtpSample>(sample_with(std::chrono::milliseconds(5),
                                                                std::chrono::milliseconds(20)));
                         })
      : script_(std::move(script)) {}

  NtpQueryFn fn() {
    return [this](std::string_view host, std::chrono::nanoseconds timeout) {
      return call(host, timeout);
    };
  }

  // Holds every later call until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // Waits up to 20 s for `n` calls to have returned; false if they did not.
  bool wait_returned(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return returned_ >= n; });
  }
  // Waits up to 20 s for `n` calls to have started.
  bool wait_started(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= n; });
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  Result<NtpSample> call(std::string_view host, std::chrono::nanoseconds timeout) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      index = calls_.size();
      calls_.push_back({std::string(host), timeout, std::chrono::steady_clock::now(), {}});
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
    }
    Result<NtpSample> answer = script_(index);
    {
      std::lock_guard lock(mutex_);
      calls_[index].returned = std::chrono::steady_clock::now();
      ++returned_;
    }
    changed_.notify_all();
    return answer;
  }

  Script script_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::size_t returned_ = 0;
  bool held_ = false;
};

}  // namespace kestrave::testing
