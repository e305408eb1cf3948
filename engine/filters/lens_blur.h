// Lens Blur: every pixel averaged over the shape of a lens aperture, in place.
#pragma once

#include "filters/filter_progress.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Blurs an 8-bit RGB or RGBA buffer in place with a polygonal aperture of the given radius
// (0 to 500 pixels, clamped; radii above 6 work on an image shrunk by ceil(radius / 6) and
// enlarged again), blades (3 to 8), blade curvature (0 to 100 percent) and rotation (-180 to
// 180 degrees), each clamped. An RGB image repeats its edges; an RGBA image is padded with
// transparency, so its borders become partly transparent. A buffer of fewer than three channels,
// an empty one or a radius of 0 is left as it is after one report (1, 1, stage 1). Throws
// std::invalid_argument "Lens Blur supports UInt8 buffers only" and "Invalid Lens Blur settings"
// (a radius that is not finite), std::overflow_error "Lens Blur working buffer overflow" and
// FilterCancelled; the buffer is replaced only at the end, so it is unchanged on any failure.
// progress may be null.
void apply_lens_blur_filter(PixelBuffer& buffer, double radius, int blades, int blade_curvature, int rotation,
                            const FilterProgress* progress);

}  // namespace kestro
