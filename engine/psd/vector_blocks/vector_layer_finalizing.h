// Finishing the vector layers of a document just read: vector masks get their coverage.
#pragma once

#include "model/document.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Walks the layer tree (children before their group); every layer without a vector lock
// whose vector mask has no raster yet (disabled masks included) gets its mask rasterised
// over the canvas. Shape layers keep the pixels the file stored.
void finalize_vector_layers(Document& document);

}  // namespace psd
}  // namespace kestro
