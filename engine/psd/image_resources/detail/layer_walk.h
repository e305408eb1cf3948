// Pre-order walks of a layer tree that remember where each layer sits, for the resources
// that name layers by their Photoshop layer id.
#pragma once

#include <cstddef>
#include <vector>

#include "model/document.h"
#include "model/layer.h"

namespace kestro::psd {

// Each layer, then its children, bottom of each list first; `path` holds the indices from
// the root list down to the visited layer.
template <typename Visit>
void walk_layers_with_path(const std::vector<Layer>& layers, std::vector<std::size_t>& path,
                           Visit&& visit) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    path.push_back(i);
    visit(layers[i], path);
    walk_layers_with_path(layers[i].children(), path, visit);
    path.pop_back();
  }
}

// The layer a walk's path leads to.
inline Layer& layer_at_path(Document& document, const std::vector<std::size_t>& path) {
  Layer* layer = &document.layers()[path[0]];
  for (std::size_t i = 1; i < path.size(); ++i) layer = &layer->children()[path[i]];
  return *layer;
}

}  // namespace kestro::psd
