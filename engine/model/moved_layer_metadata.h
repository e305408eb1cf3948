// Moving the position-bearing metadata of a layer along with its pixels.
#pragma once

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Called after a layer's pixels moved by (dx, dy) whole pixels. When the mask is linked:
// moves the raster mask and, for a layer without a vector shape or vector mask in the
// model, shifts the knots of its preserved "vmsk"/"vsms" blocks. Moves the vector shape
// and a linked vector mask, their paths on the points a file of the document holds
// (marking the vector blocks dirty), a smart object's corner
// transforms (marking its placed-layer block dirty) and a text layer's
// "kestro.text.transform". Unparsable text is left unchanged; no content revision
// advances.
void translate_moved_layer_metadata(Layer& layer, int dx, int dy, int document_width,
                                    int document_height);

}  // namespace kestro
