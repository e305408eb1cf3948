// Which vector-shape layers a render may draw with their fill and stroke apart.
#pragma once

#include <cstddef>
#include <vector>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Whether a render may ask for the fill and stroke of the vector-shape layer at `index` of
// `siblings` apart (shape_stroke_raster): its style would draw a pattern overlay, gradient
// fill or colour overlay, or it is the base of a clipping run (the next sibling is clipped).
// It holds for every layer the compositor draws that way, and for a few it then does not
// (a Blend If or a hidden base, say). False for a layer without a shape.
bool renders_may_draw_shape_apart(const std::vector<Layer>& siblings, std::size_t index);

}  // namespace kestro
