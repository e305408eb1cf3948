// Compound vector layers around PSD files: expanded into a marked group of plain vector
// layers for writing, and such groups (and open-path-stroke groups) folded back into one
// layer after reading.
#pragma once

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// The group standing for one compound vector layer (which must be a vector shape layer):
// the layer's id, name and properties without vector data (its vector mask kept), marked
// "kvcl", holding one vector layer per part bottom to top; with a fill opacity other than 1
// the parts sit in a nested "kvfi" group of that opacity. New layers have id 0 and no
// pixels.
Layer expand_compound_vector_layer(const Layer& layer);

// A copy with every compound vector layer expanded; the new layers get fresh ids (nested
// group first, then the parts in order) and, with `rasterize`, their pixels.
Document expand_compound_vectors(const Document& document, bool rasterize);

// Folds, children before their group, every compound group whose members are plain vector
// layers, and every open-path-stroke group whose members are what the expansion makes,
// into one vector layer with the group's id, name and properties, rendered over the canvas.
// The active layer moves to it when it was inside. Other groups stay as they are.
void collapse_compound_vector_groups(Document& document);

}  // namespace kestro
