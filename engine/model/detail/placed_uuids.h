// Placed smart-object instance ids in a layer tree, for dropping smart-filter records whose
// last layer went.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/layer.h"

namespace kestro {

// The non-empty placed ids of the layer and its descendants in pre-order, each once.
void collect_placed_uuids(const Layer& layer, std::vector<std::string>& out);
// True when some layer of the tree carries this placed id.
bool layer_tree_has_placed_uuid(const std::vector<Layer>& layers, std::string_view uuid);

}  // namespace kestro
