// The flood fill (paint bucket): painting the pixels whose colour matches the start pixel's,
// connected to it or anywhere in the layer.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Paints the painting colour into the pixels matching the pixel at document (x, y) within
// the options' tolerance (color_within_tolerance): the 4-connected area around it when
// `contiguous`, else every matching pixel of the layer; selection and feather weight the
// writes. The fill never grows the layer. Returns the bounding rectangle of the pixels
// whose bytes changed, empty when none did or the start is outside the canvas, the layer's
// buffer or the selection.
Rect flood_fill(Document& document, std::uint64_t layer_id, int x, int y,
                const EditOptions& options);

}  // namespace kestro
