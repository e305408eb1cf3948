// CoverageBuffer: an anti-aliased 8-bit coverage raster placed in document pixels.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// `coverage` is gray8 with the size of `bounds`, 0 outside and 255 fully inside. The empty
// buffer has all-zero bounds and a 0 x 0 pixel buffer.
struct CoverageBuffer {
  Rect bounds;
  PixelBuffer coverage;
};

}  // namespace kestro
