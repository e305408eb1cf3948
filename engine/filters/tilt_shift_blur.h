// Tilt-Shift Blur: a straight band stays sharp, the blur grows with the distance from it.
#pragma once

#include "filters/filter_progress.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Blurs an 8-bit RGB or RGBA buffer in place: pixels within focus_half_width percent of the
// shorter side from the band's centre line (through (center_x, center_y) percent of the image,
// turned by angle degrees counter-clockwise on screen) stay sharp; across the next
// transition_width percent the blur radius grows smoothly to `blur` pixels (0 to 500). Each
// pixel mixes the two tent blurs of a ladder of radii (0, 1, 2, 4, ... blur) that bracket its
// radius. A buffer of fewer than three channels, an empty one, a blur below 1/131072 pixel or a
// band covering everything is left as it is. Throws std::invalid_argument "Tilt-Shift Blur
// supports UInt8 buffers only" and "Invalid Tilt-Shift Blur settings" (a value that is not
// finite), std::overflow_error "Tilt-Shift Blur geometry overflow" for images wider than
// 4,194,303 or taller than 1,000,000 pixels, and FilterCancelled. progress may be null.
void apply_tilt_shift_blur_filter(PixelBuffer& buffer, double blur, double center_x, double center_y, int angle,
                                  double focus_half_width, double transition_width, const FilterProgress* progress);

}  // namespace kestro
