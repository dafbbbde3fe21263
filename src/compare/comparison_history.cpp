#include <cmath>

#include "compare/comparison_types.h"

namespace kestrave {

void apply_server_result(HistoryMap& histories, const ServerResult& result, std::size_t limit) {
  const auto it = histories.find(result.label);
  if (it == histories.end()) return;
  ServerHistory& h = it->second;
  if (!result.outcome) {
    h.last.reset();
    return;
  }
  const ComparisonSample& sample = result.outcome.value();
  h.last = sample;
  h.samples.push_back(sample);
  while (h.samples.size() > limit) h.samples.pop_front();
  // A sample that is not finite would poison the charts' bounds: it may show as
  // `last`, but never stays in the history. Histories hold only finite samples, so
  // the newest is the only one to check.
  if (!std::isfinite(sample.offset_s) || !std::isfinite(sample.delay_s)) h.samples.pop_back();
}

}  // namespace kestrave
