// Moving the position-bearing metadata of a layer along with its pixels.
#pragma once

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Called after a layer's pixels moved by (dx, dy) whole pixels. When the mask is linked:
// moves the raster mask and, for a layer without a vector shape or vector mask in the
// model, shifts the knots of its preserved "vmsk"/"vsms" blocks. Moves a text layer's
// "kestro.text.transform". Vector shapes, vector masks and smart-object transforms are not
// moved here yet. Unparsable text is left unchanged.
void translate_moved_layer_metadata(Layer& layer, int dx, int dy, int document_width,
                                    int document_height);

}  // namespace kestro
