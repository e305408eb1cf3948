// Add Noise: reproducible position-hashed noise on the colour channels.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new image with noise of up to amount percent of 255 added to R, G and B (alpha kept):
// uniform, or the halved sum of four uniform draws when `gaussian`; the same value for all
// three channels when `monochromatic`. The noise depends only on the seed, the mode and the
// pixel's position in the buffer. Amount 0.1 to 400, seed 0 to 999999999. Throws
// std::invalid_argument "Invalid Add Noise input"; FilterCancelled (stage 10, rows).
FilterRenderResult render_add_noise(const PixelBuffer& source, Rect bounds, double amount,
                                    bool gaussian, bool monochromatic, int seed,
                                    const FilterProgress* progress);

}  // namespace kestro
