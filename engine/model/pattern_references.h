// The patterns that layer styles, vector fills and layer subtrees refer to.
#pragma once

#include <string>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"

namespace kestro KESTRO_API {

// Appends the pattern ids of the style's pattern overlays and then of its bevel textures,
// skipping empty ids and ids already in `ids`.
void collect_referenced_pattern_ids(const LayerStyle& style, std::vector<std::string>& ids);
// The same for one layer (not its children): its style, then the pattern of its vector
// shape's fill and of its stroke's content when they paint with a pattern. The fills of
// compound-shape parts are not collected.
void collect_referenced_pattern_ids(const Layer& layer, std::vector<std::string>& ids);
// Appends a copy of each pattern the layer and its descendants use, in the order met,
// skipping ids the store lacks and ids already in `out`.
void collect_referenced_pattern_resources(const Layer& layer, const PatternStore& store,
                                          std::vector<PatternResource>& out);

}  // namespace kestro
