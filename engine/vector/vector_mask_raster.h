// Vector masks as coverage: the mask's path rasterised (inverted when the mask says so),
// and the feathered raster stored back into a layer's mask.
#pragma once

#include "model/coverage_buffer.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_vector_mask.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The coverage of the mask's path over rect (an empty path covers all of it). Not
// inverted: trimmed to its non-zero pixels. Inverted: the whole rect, 255 minus the path's
// coverage. Density, feather and the disabled flag are not applied. Throws what
// rasterize_vector_path throws.
CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect);

// Rasterises the layer's vector mask over rect (the canvas), feathered when its feather is
// above 0.05 (the shape's surroundings within the blur's reach are taken into account
// before the result is cut to rect), and stores the raster and its bounds in the mask. A
// layer without a vector mask is left alone; on an exception the layer is unchanged.
void update_vector_mask_raster(Layer& layer, Rect rect);

}  // namespace kestro
