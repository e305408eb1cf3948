// The ground every raster tool stands on: the canvas rectangle, normalised rectangles, and
// which layers the tools may change.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// {0, 0, document width, document height}.
Rect canvas_rect(const Document& document);

// A negative width or height made positive by moving x or y by it (saturating at the
// 32-bit limits); other rectangles unchanged.
Rect normalized_rect(Rect r);

// The layer when it exists anywhere in the tree, is a pixel layer and holds 8-bit pixels
// of at least three channels; otherwise null. Nothing is thrown. The mutable overload
// reads the format through the layer's mutable pixel access, so it advances a pixel
// layer's revisions even when the answer is null; the const overload changes nothing.
Layer* editable_layer(Document& document, std::uint64_t id);
const Layer* editable_layer(const Document& document, std::uint64_t id);

// A pixel layer named exactly "Background": it keeps an opaque RGB buffer where other
// layers gain alpha when their pixels are rebuilt.
bool is_background_layer(const Layer& layer);

// The rectangle between the edges (inclusive), intersected with `clip`; empty when the
// edges are not finite or miss it. Tools work their extents out in double precision and
// narrow them here, so far-off or non-finite coordinates never overflow an integer.
Rect clip_edges(double left, double top, double right, double bottom, Rect clip);

}  // namespace kestro
