// Radial Blur: a spin blur, each pixel averaged along a circular arc around a centre.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new image of the source's size: every pixel the alpha-weighted mean of `samples` bilinear
// samples at its position turned about (center_x, center_y) (buffer pixel coordinates, any
// finite value) by angles spread evenly over amount x 3.6 degrees (amount 100 is a full turn).
// Amount 1 to 100, samples 4 to 32. Throws std::invalid_argument "Invalid Radial Blur input"
// unless the source is RGBA8 of the bounds' size and the values are in range; FilterCancelled
// (stage 1, rows). progress may be null.
FilterRenderResult render_radial_blur(const PixelBuffer& source, Rect bounds, int amount, int samples,
                                      double center_x, double center_y, const FilterProgress* progress);

}  // namespace kestro
