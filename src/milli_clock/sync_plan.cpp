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

SyncPlan::TimePoint SyncPlan::burst_due(TimePoint now) const {
  if (!burst_started_ || system_entries_[server_]) return now;
  return std::max(now, *burst_started_ + timing_.burst_floor);
}

SyncPlan::Step SyncPlan::on(const SyncEvent& event, TimePoint now) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SyncStarted>) {
          due_ = now;
        } else if constexpr (std::is_same_v<E, SyncFinished>) {
          // A failure has no faster retry of its own: it follows the same schedule.
          // A Kiss-o'-Death ends the burst: the server is asked no more of it.
          if (e.asked_for_less) rate_factor_ = std::min(rate_factor_ * 2, MAX_RATE_FACTOR);
          if (e.refused) refused_ = true;
          if (e.asked_for_less || e.refused) quick_syncs_left_ = 0;
          std::chrono::nanoseconds wait = interval() * rate_factor_;
          quick_next_ = !system_entries_[server_] && quick_syncs_left_ > 0;
          if (quick_next_) {
            --quick_syncs_left_;
            wait = timing_.quick_spacing;
          } else {
            // The burst is over: the next synchronisation is a whole one again.
            quick_syncs_left_ = QUICK_SYNCS;
            in_burst_ = false;
            if (!e.drift_known && !system_entries_[server_] && rate_factor_ == 1) {
              wait = std::min(wait, timing_.interval_second *
                                        static_cast<std::int64_t>(LEARNING_INTERVAL_SECS));
            }
          }
          if (refused_) {
            // Never again by itself: the server said not to ask.
            due_ = TimePoint::max();
            next_sync_.reset();
          } else {
            due_ = now + wait;
            next_sync_ = due_;
          }
        } else if constexpr (std::is_same_v<E, ClockCommand::SelectServer>) {
          server_ = std::min(e.index, system_entries_.size() - 1);
          quick_syncs_left_ = QUICK_SYNCS;
          rate_factor_ = 1;
          refused_ = false;
          in_burst_ = false;
          burst_started_.reset();  // a new server has not been asked yet
          due_ = now;
          next_sync_ = now;
        } else if constexpr (std::is_same_v<E, ClockCommand::SyncNow>) {
          // During a burst its next query is brought forward, adding none; after
          // one a new burst starts, no sooner than the floor allows. A refusal
          // holds only until the user asks.
          refused_ = false;
          due_ = in_burst_ ? now : burst_due(now);
          next_sync_ = due_;
        } else if constexpr (std::is_same_v<E, ClockCommand::SetInterval>) {
          interval_secs_ = clamp_interval(e.seconds, timing_);
          if (!refused_) {
            if (!in_burst_) {
              due_ = burst_due(now);
              quick_next_ = false;
            }
            next_sync_ = due_ + interval();
          }
        }
        // SyncWaitEnded changes nothing: it only asks whether the time has come.
      },
      event);
  // After a command the synchronisation is due at once, but commands already
  // queued are read first: the worker waits until `now`, which only drains them.
  const bool sync = std::holds_alternative<SyncWaitEnded>(event) && now >= due_;
  if (sync && !in_burst_) {
    in_burst_ = true;
    burst_started_ = now;
  } else if (sync && !burst_started_) {
    burst_started_ = now;
  }
  return {sync, due_};
}

}  // namespace kestrave
