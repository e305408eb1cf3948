// Iris Blur: a rotated ellipse stays sharp, the rest is lens-blurred, with a smooth transition.
#pragma once

#include "filters/filter_progress.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Blurs an 8-bit RGB or RGBA buffer in place with a circular Lens Blur of `blur` pixels (0 to
// 500) and mixes the unblurred pixels back inside the ellipse centred at (center_x, center_y)
// percent of the image, of iris_width percent of the width by iris_height percent of the height
// (1 to 200), turned by angle degrees (clockwise on screen); the inner `focus` percent of its
// radius stays fully sharp and the rest grades smoothly to the blur at its edge. A buffer of
// fewer than three channels, an empty one or a blur of 0 is left as it is after one report (1,
// 1, stage 1). Throws std::invalid_argument "Iris Blur supports UInt8 buffers only" and "Invalid
// Iris Blur settings" (a value that is not finite), what the Lens Blur throws, and
// FilterCancelled. progress may be null.
void apply_iris_blur_filter(PixelBuffer& buffer, double blur, double center_x, double center_y, int angle,
                            double iris_width, double iris_height, double focus, const FilterProgress* progress);

}  // namespace kestro
