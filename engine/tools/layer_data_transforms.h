// How a layer's and the document's vector data follow a geometry edit: vector shapes,
// vector masks and document paths mapped through one affine map and re-rasterised.
#pragma once

#include <array>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Maps the layer's vector shape (main path, compound parts' reference points, live-shape
// records, the angle, scale, offset and phase of its gradient and pattern paints, stroke
// width times `stroke_scale` when above 0 and not 1) and vector mask through
// map = [a, b, c, d, e, f] (x' = a x + c y + e, y' = b x + d y + f), re-rasterises
// them over `window` and marks the layer's vector blocks for re-authoring. Live-shape
// records survive only a positive axis-aligned scale with translation. A layer with
// neither is left alone. Throws what the rasterisers throw.
void transform_layer_vector_data(Document& document, Layer& layer,
                                 const std::array<double, 6>& map, Rect window,
                                 double stroke_scale);

// The same for every layer of the tree, groups' own vector masks included, then every
// document path (each marked dirty, whatever the map).

// Whether the vector data step draws the layer's pixels again from its shape (it holds one), so
// that a geometry edit before it need not carry them along: it drops them instead.
bool layer_pixels_drawn_again(const Layer& layer);

// Drops the pixels of such a layer (empty pixels of its format, no bounds).
void drop_pixels_drawn_again(Layer& layer);
void transform_document_vector_data(Document& document, const std::array<double, 6>& map,
                                    Rect window, double stroke_scale);

}  // namespace kestro
