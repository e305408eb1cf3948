// The count behind feather_blur_samples_worked() (model/mask_feather_window.h), for the blurs
// that add to it.
#pragma once

#include <cstdint>

namespace kestro {

// Adds `samples` to the count of samples the feather blurs have worked out: one relaxed atomic
// add, made once for each band of a pass (or for each pass) rather than for each sample.
void count_feather_blur_samples(std::uint64_t samples);

}  // namespace kestro
