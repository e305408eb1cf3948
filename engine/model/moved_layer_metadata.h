// Moving the position-bearing metadata of a layer along with its pixels.
#pragma once

#include <array>

#include "model/export.h"
#include "model/layer.h"
#include "model/vector_path.h"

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

// False when translate_moved_layer_metadata would move a point of the layer's vector shape,
// of its linked vector mask or of a preserved "vmsk"/"vsms" block it shifts past what a file
// of the document holds: 8.24 fractions of the side, at most 128 widths or heights from the
// origin, beyond which the file keeps the point at the limit. Points that do not move on an
// axis are not looked at.
bool moved_vector_data_within_file_reach(const Layer& layer, int dx, int dy, int document_width,
                                         int document_height);

// False when a point of the layer's vector shape or vector mask (linked or not), mapped by
// `map` (x' = a x + c y + e, y' = b x + d y + f for {a, b, c, d, e, f}), would lie past what a
// file of a width x height document holds, as a canvas command maps them onto its new canvas.
// Only the layer's own data is looked at, not its children's.
bool mapped_vector_data_within_file_reach(const Layer& layer, const std::array<double, 6>& map, int width,
                                          int height);

// False when a point of `path` (a document path's, say), mapped by `map` as above, would lie
// past what a file of a width x height document holds.
bool mapped_path_within_file_reach(const VectorPath& path, const std::array<double, 6>& map, int width,
                                   int height);

}  // namespace kestro
