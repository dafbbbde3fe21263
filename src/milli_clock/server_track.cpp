#include "milli_clock/server_track.h"

#include <cmath>

#include "compare/clock_filter.h"
#include "compare/reply_sanity.h"

namespace kestrave {

void ServerTrack::restart() {
  replies_.clear();
  arrivals_s_.clear();
  picked_.reset();
  tracker_.restart();
}

bool ServerTrack::add(const ComparisonSample& reply, double at_s) {
  if (!reply_is_sane(reply) || !std::isfinite(reply.offset_s) || !std::isfinite(reply.delay_s)) {
    return false;
  }
  replies_.push_back(reply);
  arrivals_s_.push_back(at_s);
  while (replies_.size() > CLOCK_FILTER_SAMPLES) {
    replies_.pop_front();
    arrivals_s_.pop_front();
  }
  const std::optional<TrackedClock> known = tracker_.clock();
  const double drift = known && known->drift ? known->drift->rate : 0;
  const std::optional<FilteredClock> filtered = clock_filter(replies_, replies_.size(), drift);
  // Every kept reply is sane and finite: the filter has a pick.
  const ComparisonSample& pick = filtered->picked;
  // The tracker takes each pick once: a burst's later replies may leave an
  // earlier one the best.
  if (picked_ && picked_->received == pick.received) return true;
  picked_ = pick;
  std::size_t index = 0;
  while (replies_[index].received != pick.received) ++index;
  if (tracker_.add({arrivals_s_[index], pick.offset_s, filtered->root_distance_s})) {
    // The server's clock stepped: its replies from before say nothing of now.
    replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(index));
    arrivals_s_.erase(arrivals_s_.begin(),
                      arrivals_s_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  return true;
}

}  // namespace kestrave
