// Emboss: a grey relief from the brightness on the two sides of each pixel along a light angle.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new image of the source's size and alpha whose R = G = B are 128 plus amount percent of the
// difference between the bilinear luma `height` pixels behind and ahead of each pixel along
// `angle` (degrees, counter-clockwise on screen). Angle -360 to 360, height 1 to 100, amount 1
// to 500. Throws std::invalid_argument "Invalid Emboss input" unless the source is RGBA8 of the
// bounds' size and the values are in range; FilterCancelled (stage 6, rows). progress may be
// null.
FilterRenderResult render_emboss(const PixelBuffer& source, Rect bounds, int angle, int height, int amount,
                                 const FilterProgress* progress);

}  // namespace kestro
