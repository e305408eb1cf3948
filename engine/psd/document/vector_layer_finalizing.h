// Finishing the vector layers of a document just read: shape layers keep the pixels the
// file stored for them or are drawn from their vector data, and vector masks get their
// coverage.
#pragma once

#include "model/document.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Walks the layer tree (children before their group), passing over layers with a vector
// lock. A shape layer whose stored pixels show anything keeps them (raster status
// "psd_raster_preview"), unless its vector-mask density is below 255 or it has a
// vector-mask feather, which the stored pixels do not hold; any other is rendered over the
// canvas from its shape. Stored pixels of a shape whose stroke is drawn apart from its fill
// that are exactly the engine's drawing of the shape (a file this engine wrote) take that
// drawing, fill and stroke images included (raster status "kestro_raster"): checked at once
// for a layer a render may draw with its fill and stroke apart (renders_may_draw_shape_apart)
// unless the read defers it (ReadOptions::defer_shape_checks), else left unchecked
// (shape_drawing_unchecked) until settle_shape_drawing. Every vector mask
// without a raster yet (disabled masks included) is rasterised over the canvas.
void finalize_vector_layers(Document& document);

// Whether the layer shows stored pixels that may be the engine's own drawing of its shape
// and has not been checked yet. Such a layer is as the file stored it; the check depends on
// its shape, pixels, bounds, mask, tagged blocks and metadata, and on the canvas and the
// patterns of the document it was read into.
bool shape_drawing_unchecked(const Layer& layer);

// Checks an unchecked layer as the read would have: it takes the engine's drawing, fill and
// stroke images included, when its stored pixels are exactly that drawing over `canvas`, and
// keeps them as they are otherwise. False, nothing changed, for a layer that is not unchecked.
bool settle_shape_drawing(Layer& layer, Rect canvas, const PatternStore* patterns);

// Checks an unchecked layer as `checked` was checked, a layer of the same shape part whose
// check read the same as this one's would: it takes the checked layer's shape part (shared
// with it) and raster status.
void copy_shape_drawing_check(const Layer& checked, Layer& layer);

// Checks every unchecked layer of the document: the document as a read that checked each
// shape at once makes it.
void settle_shape_drawings(Document& document);

}  // namespace psd
}  // namespace kestro
