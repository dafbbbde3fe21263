#include <cmath>

#include "compare/comparison_types.h"

namespace kestrave {

void apply_comparison_message(HistoryMap& histories, const ComparisonMessage& message,
                              std::size_t limit) {
  for (const ServerSuccess& s : message.successes) {
    const auto it = histories.find(s.label);
    if (it == histories.end()) continue;
    ServerHistory& h = it->second;
    h.last = s.sample;
    h.samples.push_back(s.sample);
    while (h.samples.size() > limit) h.samples.pop_front();
    // A sample that is not finite would poison the charts' bounds: it may show as
    // `last`, but never stays in the history. Histories hold only finite samples, so
    // the newest is the only one to check.
    if (!std::isfinite(s.sample.offset_s) || !std::isfinite(s.sample.delay_s)) h.samples.pop_back();
  }
  for (const ServerFailure& f : message.failures) {
    const auto it = histories.find(f.label);
    if (it != histories.end()) it->second.last.reset();
  }
}

}  // namespace kestrave
