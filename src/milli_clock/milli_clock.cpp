#include "milli_clock/milli_clock.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "milli_clock/builtin_servers.h"

namespace kestrave {
namespace {

std::vector<ServerEntry> server_list(const MilliClockOptions& options) {
  // The settings file's reason for failing is not the clock's business.
  Result<std::vector<ServerEntry>> list = options.load_servers(true);
  if (list.ok() && !list.value().empty()) return std::move(list).value();
  return builtin_server_list();
}

}  // namespace

MilliClock::MilliClock(Runtime* runtime, MilliClockOptions options)
    : MilliClock(runtime, std::move(options), make_channel<ClockCommand>()) {}

MilliClock::MilliClock(Runtime* runtime, MilliClockOptions options,
                       std::pair<Sender<ClockCommand>, Receiver<ClockCommand>> channel)
    : shared_(std::make_unique<ClockShared>(server_list(options))),
      commands_(std::move(channel.first)) {
  // std::thread throws when no thread can be started; nothing catches it, so
  // the program stops, as it must without its clock.
  worker_ = std::thread(run_sync_worker, std::move(channel.second),
                        SyncContext{*shared_, on_blocking_pool(runtime, std::move(options.query)),
                                    options.timing, std::move(options.read_system_clock)},
                        std::size_t{0}, DEFAULT_SYNC_INTERVAL_SECS);
}

MilliClock::~MilliClock() {
  send(ClockCommand{ClockCommand::Shutdown{}});
  if (worker_.joinable()) worker_.join();
}

LocalDateTime MilliClock::corrected_now() const {
  std::optional<TrackedClock> tracked;
  {
    std::lock_guard lock(shared_->state_mutex);
    tracked = shared_->state.tracked;
  }
  const LocalDateTime now = LocalDateTime::now();
  if (!tracked) return now.plus(std::chrono::nanoseconds(shared_->offset_ns.load()));
  // The newest offset moved on by the drift since it was measured.
  const double offset_s = tracked->at(monotonic_seconds(MonoClock::now())).offset_s;
  return now.plus(std::chrono::nanoseconds(
      saturate_to_i64(static_cast<int128_t>(std::llround(offset_s * 1e9)))));
}

ClockSyncState MilliClock::sync_state() const {
  std::lock_guard lock(shared_->state_mutex);
  return shared_->state;
}

}  // namespace kestrave
