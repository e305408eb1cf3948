// The Gaussian blur renderer: premultiplied RGBA8 blur with calibrated kernels for small
// radii and a recursive filter above them.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new RGBA8 image of the source's size at `bounds`, blurred with the given radius (0.1 to
// 1000, the kernel key and the recursive filter's sigma); the source is never changed.
// Throws std::invalid_argument "Invalid Photoshop Gaussian Blur input" unless the source is
// RGBA8 of the bounds' size and the radius is in range; FilterCancelled (progress stage 1,
// millionths). progress may be null.
FilterRenderResult render_photoshop_gaussian_blur(const PixelBuffer& source, Rect bounds,
                                                  double radius, const FilterProgress* progress);

}  // namespace kestro
