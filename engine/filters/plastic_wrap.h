// Plastic Wrap: the image's luminance as a smoothed relief, lit and washed towards white.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A new image of the source's size and alpha whose colours are shaded by the slopes of the
// alpha-weighted luminance, smoothed over a box of 3 to 11 taps, and lightened where the slopes
// catch the light. Highlight strength 0 to 20, detail 1 to 15, smoothness 1 to 15. Throws
// std::invalid_argument "Invalid Plastic Wrap input" unless the source is RGBA8 of the bounds'
// size and the values are in range; FilterCancelled (stage 0, five phases). progress may be null.
FilterRenderResult render_plastic_wrap(const PixelBuffer& source, Rect bounds, int highlight_strength,
                                       int detail, int smoothness, const FilterProgress* progress);

}  // namespace kestro
