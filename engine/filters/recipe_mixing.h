// The mixing step of recipes: a filtered result over the image it came from, with an opacity and
// a blend mode, on the union of their bounds.
#pragma once

#include "filters/filter_render_result.h"
#include "model/blend_mode.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Mixes the filtered result over the base by opacity (0 to 1, 16-bit weight) and blend mode,
// each side weighted by its own alpha (255 without alpha), on the union of the bounds (outside
// an image its bytes are 0). Opacity 0 or less returns the base, normal at full opacity the
// filtered result. Throws std::invalid_argument "Filter recipe changed the pixel format" and
// std::overflow_error "Filter result bounds overflow".
FilterRenderResult blend_recipe_result(FilterRenderResult base, FilterRenderResult filtered, double opacity,
                                       BlendMode mode);

// Copies every row of the source into the target with its top-left pixel at (x, y); the source
// must fit there.
void blit_buffer(PixelBuffer& target, const PixelBuffer& source, int x, int y);

}  // namespace kestro
