// The mask coverage plane: a layer's vector and raster masks as one plane of factors over
// a rectangle, as the content pass multiplies them into the layer's alpha.
#pragma once

#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// rect.width x rect.height factors 0..1, row-major; entry (r, c) is document pixel
// (rect.x + c, rect.y + r). An enabled vector mask sets each entry from its raster (its
// outside value elsewhere); an enabled raster mask, placed at `mask_rect` when given (its
// feathered copy at that origin plus the copy's offset), multiplies each entry, its default
// colour applying outside its pixels. Mask pixels that are empty or not gray8 are taken
// as absent. Empty for an empty rect. Throws std::bad_alloc or std::length_error when the
// plane cannot be allocated.
std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect rect,
                                             std::optional<Rect> mask_rect);

}  // namespace render_detail
}  // namespace KESTRO_API
