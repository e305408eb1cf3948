// Text transforms and smart-object placements following a geometry edit's affine map.
#pragma once

#include <array>
#include <vector>

#include "model/layer.h"

namespace kestro::render_detail {

// On a text layer: the stored "kestro.text.transform" (or, without one, the translation to
// the layer's bounds origin, unless the map's linear part is the identity, in which case
// nothing changes) is composed with the map and stored back; only the render revision
// advances.
void compose_text_layer_transform(Layer& layer, const std::array<double, 6>& map);

// compose_text_layer_transform for every layer of the tree but groups, depth first.
void compose_document_text_transforms(std::vector<Layer>& layers, const std::array<double, 6>& map);

// Every smart object of the tree with a readable placement gets its corners mapped, its
// placed-layer block marked for re-authoring and its raster status set to "kestro_raster".
void compose_document_smart_object_placements(std::vector<Layer>& layers,
                                              const std::array<double, 6>& map);

}  // namespace kestro::render_detail
