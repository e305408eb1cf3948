// Median and Dust & Scratches: per-channel medians over a square window, slid through the image
// with a two-level histogram.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Every channel of every pixel becomes the median of that channel over the edge-replicated
// (2r + 1)^2 window, r = floor(radius); transparent pixels lend the colour of their nearest
// visible pixel first. Radius 1 to 500. Throws std::invalid_argument "Invalid Photoshop Median
// input" unless the source is RGBA8 of the bounds' size and the radius is in range;
// FilterCancelled (stage 0, five phases). progress may be null.
FilterRenderResult render_photoshop_median(const PixelBuffer& source, Rect bounds, double radius,
                                           const FilterProgress* progress);

// The colour medians, kept only where they differ from the pixel's own colour by more than the
// threshold in some channel; alpha kept. Radius 1 to 500, threshold 0 to 255. Throws
// std::invalid_argument "Invalid Photoshop Dust & Scratches input"; FilterCancelled.
FilterRenderResult render_photoshop_dust_and_scratches(const PixelBuffer& source, Rect bounds,
                                                       int radius, int threshold,
                                                       const FilterProgress* progress);

}  // namespace kestro
