// LayerMask: a layer's raster mask.
#pragma once

#include <cstdint>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

struct LayerMask {
  Rect bounds;                  // document-space position and size of the mask pixels
  PixelBuffer pixels;           // gray8 of the bounds' size; 255 shows the layer, 0 hides it
  std::uint8_t default_color = 0;  // the mask value outside `pixels`
  bool disabled = false;           // switched off: ignored when sampling
  std::uint8_t density = 255;      // lower values weaken the mask
  double feather = 0.0;            // radius in pixels, applied above 0.05
  Rect feather_canvas;             // the canvas the feathered mask may spread over
};

}  // namespace kestro
