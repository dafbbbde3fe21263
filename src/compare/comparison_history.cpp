#include <algorithm>
#include <cmath>

#include "compare/comparison_types.h"
#include "ntp/query_failure.h"
#include "nts/failure_summary.h"

namespace kestrave {

void apply_server_result(HistoryMap& histories, const ServerResult& result, std::size_t limit) {
  const auto it = histories.find(result.label);
  if (it == histories.end()) return;
  ServerHistory& h = it->second;
  if (result.run > h.run) {
    h.run = result.run;
    h.run_samples = 0;
  }
  if (!result.outcome) {
    h.last.reset();
    h.failure = failure_reason(result.outcome.error());
    h.failure_short = short_failure_reason(result.outcome.error());
    h.stats.add_failure();
    return;
  }
  const ComparisonSample& sample = result.outcome.value();
  h.last = sample;
  h.failure.clear();
  h.failure_short.clear();
  h.stats.add_sample(sample);
  h.samples.push_back(sample);
  h.samples.back().run = result.run;
  while (h.samples.size() > limit) h.samples.pop_front();
  // A sample that is not finite would poison the charts' bounds: it may show as
  // `last`, but never stays in the history. Histories hold only finite samples, so
  // the newest is the only one to check.
  if (!std::isfinite(sample.offset_s) || !std::isfinite(sample.delay_s)) {
    h.samples.pop_back();
  } else {
    h.run_samples = std::min(h.run_samples + 1, h.samples.size());
  }
}

}  // namespace kestrave
