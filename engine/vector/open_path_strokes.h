// Stroked vector layers with open subpaths, which a PSD shape layer cannot hold: split for
// writing into a marked group of a fill layer and one stroke layer per subpath.
#pragma once

#include <cstddef>

#include "model/document.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// Some layer of the tree is an unlocked plain vector shape with an enabled path, a solid
// centred stroke of positive width, and at least two subpaths of which one is open.
bool document_has_open_path_strokes(const Document& document);

// The layer records the open-path-stroke group that replaces `layer` in a PSD file takes: the
// group's own two, the fill child, one per subpath and two for each nested group of the
// expansion below; 0 when the layer is not split.
std::size_t open_path_stroke_records(const Layer& layer);

// A copy in which every such layer is replaced by its open-path-stroke group (same id and
// name, the layer's properties without vector data): a fill child when the stroke keeps the
// fill, the path is inverted or there are live-shape records; one stroke child per
// subpath, inside a group carrying the stroke's opacity and blend mode when those are not
// 1 and normal; everything inside a nested group carrying the fill opacity when it is not
// 1. New layers take fresh ids from the copy and are rendered over the canvas. Throws what
// the layer setters and the rasteriser throw.
Document expand_open_path_strokes(const Document& document);

}  // namespace kestro
