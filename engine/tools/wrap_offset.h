// The wrap-around offset: the whole document rolled by a number of pixels.
#pragma once

#include "model/document.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// Rolls every pixel layer, raster mask (groups' too) and channel by (dx, dy) with wrap-around
// inside the canvas: layers and masks first become canvas-sized (pixels outside the canvas
// are dropped, uncovered parts become transparent, or the mask's default colour). Vector
// shape layers, vector data, paths and text transforms move by the unwrapped (dx, dy);
// smart-object placements stay. Nothing happens for (0, 0) or a document of no size.
// Throws what the PixelBuffer constructor throws.
void wrap_offset_document(Document& document, int dx, int dy);

}  // namespace kestro
