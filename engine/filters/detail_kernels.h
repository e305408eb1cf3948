// The detail kernels of the built-in filters that hand their work to a renderer: High Pass
// and Unsharp Mask.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Stage the buffer as RGBA8, render and copy colour (and alpha when present) back; a buffer
// with fewer than three channels or none at all only reports (1, 1, stage 2). The renderers
// check their own ranges.
void apply_high_pass_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress);
void apply_unsharp_mask_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, double amount,
                                  double radius, int threshold, const FilterProgress* progress);

}  // namespace kestro
