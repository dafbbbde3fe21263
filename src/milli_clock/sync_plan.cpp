#include "milli_clock/sync_plan.h"

#include <algorithm>
#include <utility>

namespace kestrave {

std::uint64_t clamp_interval(std::uint64_t secs, const SyncTiming& timing) {
  return std::clamp(secs, timing.min_interval_secs, timing.max_interval_secs);
}

SyncPlan::SyncPlan(std::vector<bool> system_entries, std::size_t start_server,
                   std::uint64_t interval_secs, const SyncTiming& timing)
    : system_entries_(std::move(system_entries)),
      timing_(timing),
      server_(std::min(start_server, system_entries_.size() - 1)),
      interval_secs_(clamp_interval(interval_secs, timing)) {}

std::chrono::nanoseconds SyncPlan::interval() const {
  return timing_.interval_second * static_cast<std::int64_t>(interval_secs_);
}

SyncPlan::Step SyncPlan::on(const SyncEvent& event, TimePoint now) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SyncStarted>) {
          due_ = now;
        } else if constexpr (std::is_same_v<E, SyncFinished>) {
          // A failure has no faster retry of its own: it follows the same schedule.
          std::chrono::nanoseconds wait = interval();
          quick_next_ = !system_entries_[server_] && quick_syncs_left_ > 0;
          if (quick_next_) {
            --quick_syncs_left_;
            wait = timing_.quick_spacing;
          }
          due_ = now + wait;
          next_sync_ = due_;
        } else if constexpr (std::is_same_v<E, ClockCommand::SelectServer>) {
          server_ = std::min(e.index, system_entries_.size() - 1);
          quick_syncs_left_ = QUICK_SYNCS;
          due_ = now;
          next_sync_ = now;
        } else if constexpr (std::is_same_v<E, ClockCommand::SyncNow>) {
          quick_syncs_left_ = std::max(quick_syncs_left_, 1);
          due_ = now;
          next_sync_ = now;
        } else if constexpr (std::is_same_v<E, ClockCommand::SetInterval>) {
          interval_secs_ = clamp_interval(e.seconds, timing_);
          due_ = now;
          next_sync_ = now + interval();
          quick_next_ = false;
        }
        // SyncWaitEnded changes nothing: it only asks whether the time has come.
      },
      event);
  // After a command the synchronisation is due at once, but commands already
  // queued are read first: the worker waits until `now`, which only drains them.
  const bool sync = std::holds_alternative<SyncWaitEnded>(event) && now >= due_;
  return {sync, due_};
}

}  // namespace kestrave
