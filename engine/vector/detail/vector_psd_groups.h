// What the expansions of compound and open-path-stroke layers into PSD groups share with
// their fold-back: copying a layer's own state, the test for a plain group member, and
// rebuilding a stroked layer from its pieces.
#pragma once

#include <optional>
#include <vector>

#include "model/layer.h"
#include "model/vector_shape_content.h"

namespace kestro {

// Copies the state that does not depend on the layer's kind: visibility, clipping,
// opacities, blend mode, locks, bounds, the Blend If payload, the channel restriction, all
// metadata, all preserved blocks, the layer style, the raster mask and a copy of the vector
// mask. Name, id, kind, pixels, children, vector shape and smart filters are not copied.
void copy_vector_layer_properties(const Layer& from, Layer& to);

// Visible, opacity and fill opacity exactly 1, not clipped, unlocked, without masks, style,
// smart filters or restricted channels, blending normally with an identity Blend If.
bool plain_vector_group_child(const Layer& layer);

// The content of the one stroked layer that the members of an open-path-stroke group stand
// for, or nothing when they are not exactly what the expansion makes.
std::optional<VectorShapeContent> restored_open_path_strokes(const std::vector<Layer>& members);

}  // namespace kestro
