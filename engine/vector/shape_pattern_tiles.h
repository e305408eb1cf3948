// The pattern tiles a shape's paints draw from.
#pragma once

#include <vector>

#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/vector_shape_content.h"

namespace kestro {

// The tiles of the shape's pattern paints (its fill and stroke, then its parts'), in that
// order, an empty buffer for a pattern the store does not hold; none without a store. A copy
// of a document holds the same tiles in a store of its own, so caches of drawings name the
// tiles, not the store.
std::vector<PixelBuffer> shape_pattern_tiles(const VectorShapeContent& shape, const PatternStore* patterns);

}  // namespace kestro
