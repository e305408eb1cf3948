// Surface Blur: an edge-preserving blur whose neighbour weights fall with the difference from
// the centre value.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Every channel value becomes the mean of the edge-replicated (2r + 1)^2 window,
// r = floor(radius + 0.5), each neighbour weighted 5t - 2d for a difference d below 2.5t from
// the centre (t the threshold), rounded half to even; transparent pixels lend the colour of
// their nearest visible pixel. Exact integer results. Radius 1 to 100, threshold 2 to 255.
// Throws std::invalid_argument "Invalid Photoshop Surface Blur input" unless the source is
// RGBA8 of the bounds' size and the values are in range; FilterCancelled (stage 0, five
// phases). progress may be null.
FilterRenderResult render_photoshop_surface_blur(const PixelBuffer& source, Rect bounds, double radius,
                                                 int threshold, const FilterProgress* progress);

}  // namespace kestro
