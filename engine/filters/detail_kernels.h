// The detail kernels of the built-in filters that hand their work to a renderer: High Pass,
// Unsharp Mask, Median, Dust & Scratches, Surface Blur and Plastic Wrap.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Each stages the buffer as RGBA8, renders and copies colour (and alpha when present) back; a
// buffer with fewer than three channels or none at all only reports (1, 1) with the renderer's
// early stage (2 for High Pass and Unsharp Mask, 0 for the others). The renderers check their
// own ranges.
void apply_high_pass_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress);
void apply_unsharp_mask_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, double amount,
                                  double radius, int threshold, const FilterProgress* progress);
void apply_median_filter_pixels(PixelBuffer& buffer, double radius, const FilterProgress* progress);
void apply_dust_and_scratches_filter_pixels(PixelBuffer& buffer, int radius, int threshold,
                                            const FilterProgress* progress);
void apply_surface_blur_filter_pixels(PixelBuffer& buffer, double radius, int threshold,
                                      const FilterProgress* progress);
void apply_plastic_wrap_filter_pixels(PixelBuffer& buffer, int highlight_strength, int detail, int smoothness,
                                      const FilterProgress* progress);

}  // namespace kestro
