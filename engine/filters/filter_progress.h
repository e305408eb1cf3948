// Progress reporting and cancellation of filters: the listener, the kinds of pass that report,
// the cancellation exception, the reporter every filter goes through and the phase mapper.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "model/export.h"

namespace kestro KESTRO_API {

// Which kind of pass is reporting; passed through unchanged, never branched on.
enum class FilterProgressStage : std::int32_t {
  rows = 0,         // row loops of tone kernels, looks, auto levels, colour extension
  convolution = 1,  // blurs
  sharpen = 2,      // sharpen; second phase of high pass and unsharp mask
  edges = 3,        // edge detect, glowing edges
  distortion = 4,   // wave, pinch/bloat
  twirl = 5,
  emboss = 6,
  clouds = 7,
  mosaic = 8,
  halftone = 9,
  noise = 10,       // analog grain, add noise
  vignette = 11,
};

// The listener: answers true to go on, false to cancel. An empty callback (or a null
// pointer where a FilterProgress is expected) means nobody listens.
struct FilterProgress {
  std::function<bool(int done, int total, FilterProgressStage stage)> callback;
};

// Thrown at the report whose answer was false.
class FilterCancelled : public std::runtime_error {
 public:
  FilterCancelled() : std::runtime_error("Filter cancelled") {}
};

// Reports (done, total, stage): nothing without a listener; total below 2 counts as 1, done
// is clamped to 0..total. Throws FilterCancelled when the listener answers false.
void report_filter_progress(const FilterProgress* progress, int done, int total,
                            FilterProgressStage stage);

// A listener that maps a sub-task's reports into phase `phase` of `count` of `outer`, each
// phase 1000 units wide (phase 2 of 5 at 50 of 100 reports 2500 of 5000). The phase is
// clamped to 0..count - 1, a count or total below 2 counts as 1. It passes the outer
// listener's answer back and never throws itself. Make one only when `outer` listens.
FilterProgress filter_progress_phase(const FilterProgress* outer, int phase, int count);

}  // namespace kestro
