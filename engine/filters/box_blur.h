// Box Blur: the alpha-weighted mean of a square window.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new image of the source's size: every pixel the alpha-weighted mean colour and the mean
// alpha of the edge-replicated (2r + 1)^2 window, r = floor(radius), 1 to 2000. Throws
// std::invalid_argument "Invalid Box Blur input" unless the source is RGBA8 of the bounds' size
// and the radius is in range; FilterCancelled (stage 1, rows). progress may be null.
FilterRenderResult render_box_blur(const PixelBuffer& source, Rect bounds, double radius,
                                   const FilterProgress* progress);

}  // namespace kestro
