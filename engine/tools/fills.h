// Area fills and clearing: filling a rectangle with the painting colour, clearing it to
// transparency (and predicting what a clear changes), and painting a block of pixels.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Fills the rectangle (normalised, clipped to the canvas and the selection rectangle) with
// the painting colour, weighted per pixel by the selection and, with a feather of 1 or
// more, by a soft inner edge of that radius along the selection's border. Grows the layer
// to it unless preserve_transparency. Returns the rectangle worked on (whether or not a
// byte changed); empty for a non-editable layer or an empty area.
Rect fill_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options);

// The bounding rectangle of the pixels clear_rect would change with the same arguments;
// the document is not modified.
Rect clear_rect_change_bounds(const Document& document, std::uint64_t layer_id, Rect rect,
                              const EditOptions& options);

// Lowers the alpha of the rectangle's pixels by the colour's strength and the selection
// weight (each rectangle of clip_rects instead, when there are any, without the per-pixel
// selection test); colour bytes stay. A layer without alpha gains it first, but only when
// something changes. Returns the change bounds, empty when nothing changes.
Rect clear_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options);

// Paints the rgba8 block (exactly rect's size) at rect into a pixel layer of 8-bit colour,
// each pixel in its own colour at its alpha times the selection weight. Only the part of
// rect within the canvas grown by kPaintCanvasMargin is painted, and the layer grows to
// that part. Returns the painted part when any pixel changed, else empty; group and
// adjustment layers, wrong blocks and empty parts give empty without changes.
Rect paint_pixel_block(Layer& layer, const PixelBuffer& block, Rect rect, Rect canvas,
                       const EditOptions& options);

}  // namespace kestro
