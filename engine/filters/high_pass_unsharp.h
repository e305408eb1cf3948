// High Pass and Unsharp Mask: an image compared with a Gaussian-blurred copy of itself.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The difference from the blurred image centred on grey 128, per colour channel; alpha kept.
// Radius 0.1 to 1000. Throws std::invalid_argument "Invalid Photoshop High Pass input" unless
// the source is RGBA8 of the bounds' size and the radius is in range; FilterCancelled.
FilterRenderResult render_photoshop_high_pass(const PixelBuffer& source, Rect bounds,
                                              double radius, const FilterProgress* progress);

// The image plus amount percent of its difference from the blurred image, the difference
// shrunk by the threshold (never flipped); alpha kept. Amount 1 to 500, radius 0.1 to 1000,
// threshold 0 to 255. Throws std::invalid_argument "Invalid Photoshop Unsharp Mask input";
// FilterCancelled.
FilterRenderResult render_photoshop_unsharp_mask(const PixelBuffer& source, Rect bounds,
                                                 double amount, double radius, int threshold,
                                                 const FilterProgress* progress);

}  // namespace kestro
