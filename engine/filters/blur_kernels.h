// The blur kernels of the built-in filters: the 5 x 5 binomial blur, the separable box and
// tent blur, the spin blur, and the wrapper that hands Motion Blur to its renderer.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// The 5 x 5 binomial (1, 4, 6, 4, 1) blur of the buffer in place, colour weighted by alpha,
// edges repeated; nothing (no report) below three channels or for an empty buffer. Stage 1
// rows.
void apply_builtin_gaussian_blur_filter_pixels(PixelBuffer& buffer, const FilterProgress* progress);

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

// The spin blur of Radial Blur in place: amount 0 to 100 (100 a full turn), samples 4 to 32,
// the centre at center_x and center_y percent of (size - 1). Stage 1 rows.
void apply_radial_blur_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount, int samples,
                                 double center_x, double center_y, const FilterProgress* progress);

// The arc of a spin of amount percent (clamped to 0..100) of a full turn, in radians.
double spin_blur_span(int amount);
// Writes into the target (the source's size and format, three or more channels) every pixel as
// the alpha-weighted mean of `samples` (clamped to 4..32) bilinear samples of the source at its
// position turned about (center_x, center_y) (pixel coordinates) by angles spread evenly over
// `span` radians. Stage 1 rows.
void spin_blur(PixelBuffer& target, const PixelBuffer& source, double span, int samples, double center_x,
               double center_y, const FilterProgress* progress);

}  // namespace kestro
