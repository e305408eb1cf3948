// Power-of-two reductions of sizes and pixel buffers for previews.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// The size halved (rounding up) `level` times, stopping at 1; sizes below 2 and levels
// below 1 are returned unchanged.
int preview_scaled_dimension(int size, int level);
// The buffer reduced `level` times by a 2 x 2 box filter (the last column and row repeated
// for odd sizes; 8-bit RGBA averages colour weighted by alpha). Levels below 1 and empty
// buffers give a copy sharing the input's storage.
PixelBuffer downscale_pixel_buffer_by_level(const PixelBuffer& pixels, int level);

}  // namespace kestro
