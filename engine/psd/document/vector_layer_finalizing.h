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
// canvas from its shape. Stored pixels that a mark of this engine holds for (see
// take_marked_engine_drawings) are taken as its drawing (raster status "kestro_raster"); no
// other shape is drawn to be compared with what the file stores. Every vector mask without a
// raster yet (disabled masks included) is rasterised over the canvas.
void finalize_vector_layers(Document& document);

}  // namespace psd
}  // namespace kestro
