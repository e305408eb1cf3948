// Mirroring one layer left-right or top-bottom about the centre of its bounds.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Mirrors the editable layer's pixels within its bounds, its raster mask about the layer's
// centre line (not the mask's own), and its text transform and vector data with the same
// mirror. Returns the layer's bounds, or {0, 0, 0, 0} with nothing changed when the id
// names no editable layer.
Rect flip_layer_horizontal(Document& document, std::uint64_t layer_id);
Rect flip_layer_vertical(Document& document, std::uint64_t layer_id);

}  // namespace kestro
