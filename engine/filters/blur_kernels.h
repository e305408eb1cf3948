// The blur kernels of the built-in filters: the separable box and tent blur, and the wrapper
// that hands Motion Blur to its renderer.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Box (tent false, radius 1 to 2000) or tent (radius up to 12) average of the edge-replicated
// (2r + 1)^2 neighbourhood of the source, weighted by alpha, written to the target (same size
// and format); radii of 0 or less count as 1. Box radii from 13 use exact running sums.
// Stage 1 row progress.
void apply_separable_tent_blur(PixelBuffer& target, const PixelBuffer& source, int radius,
                               bool tent, const FilterProgress* progress);

// Stages the buffer as RGBA8 and runs the motion blur renderer (automatic kernel); a buffer
// with fewer than three channels or none at all only reports (1, 1, stage 1).
void apply_motion_blur_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int angle,
                                 int distance, const FilterProgress* progress);

}  // namespace kestro
