// LayerVectorMask: a layer's vector mask with its rasterised coverage.
#pragma once

#include <cstdint>

#include "model/export.h"
#include "model/path_raster.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

struct LayerVectorMask {
  VectorPath path;
  bool disabled = false;  // neither masks nor hides effects
  bool invert = false;    // full coverage outside the path
  bool not_linked = false;  // stays in place when the layer moves
  bool hides_effects = false;
  std::uint8_t density = 255;  // alpha = d x coverage + (1 - d), d = density / 255
  double feather = 0.0;        // pixels, applied above 0.05
  // The coverage (gray8) drawn for the canvas, `raster.area`: it holds what the mask's drawing
  // reaches near the canvas (a little past it too, for moves), and `raster.beyond[0]` is the
  // coverage everywhere else on the canvas; empty until drawn.
  PathRaster raster;
};

}  // namespace kestro
