// LayerVectorMask: a layer's vector mask with its rasterised coverage.
#pragma once

#include <cstdint>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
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
  // The rasterised coverage within `raster_area` (the canvas it was drawn for): `raster`
  // (gray8) at `raster_bounds`, `raster_fill` elsewhere in the area, and beyond the area none
  // (all of it for an empty path not inverted). The raster may reach past the area (a mask
  // crossing the canvas's edge keeps its coverage a little beyond, for moves); what it holds
  // there is read by no one but a move. An empty area stands for the raster's own bounds.
  Rect raster_bounds;          // the document rectangle `raster` covers
  PixelBuffer raster;          // gray8 coverage, empty until rasterised
  Rect raster_area;
  std::uint8_t raster_fill = 0;
};

}  // namespace kestro
