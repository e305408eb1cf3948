// The progress reporter and the phase mapper of the filters.
#include "filters/filter_progress.h"

#include <algorithm>
#include <cstdint>

namespace kestro {

void report_filter_progress(const FilterProgress* progress, int done, int total,
                            FilterProgressStage stage) {
  if (progress == nullptr || !progress->callback) return;
  const int t = total >= 2 ? total : 1;
  const int d = done < 0 ? 0 : std::min(done, t);
  if (!progress->callback(d, t, stage)) throw FilterCancelled();
}

FilterProgress filter_progress_phase(const FilterProgress* outer, int phase, int count) {
  return {[outer, phase, count](int done, int total, FilterProgressStage stage) {
    const int n = count >= 2 ? count : 1;
    const int t = total >= 2 ? total : 1;
    const std::int64_t d = done < 0 ? 0 : std::min(done, t);
    const std::int64_t p = phase < 0 ? 0 : std::min(phase, n - 1);
    // n x 1000 passes the int range only for counts no caller uses; saturate rather than wrap.
    const std::int64_t range = std::min<std::int64_t>(std::int64_t{n} * 1000, INT32_MAX);
    const std::int64_t mapped = std::min(d * 1000 / t + p * 1000, range);
    return outer->callback(static_cast<int>(mapped), static_cast<int>(range), stage);
  }};
}

}  // namespace kestro
