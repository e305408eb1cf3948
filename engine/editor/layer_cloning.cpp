// Duplicating layers.
#include "editor/layer_cloning.h"

#include <vector>

#include "model/photoshop_layer_id.h"

namespace kestro {

Layer clone_layer(Document& document, const Layer& layer) {
  std::uint32_t next = next_photoshop_layer_id(document.layers());
  return clone_layer_inner(document, layer, next);
}

Layer clone_layer_inner(Document& document, const Layer& layer, std::uint32_t& next) {
  Layer copy = layer.clone_with_id(document.allocate_layer_id());
  set_photoshop_layer_id(copy, next);
  next += 1;
  if (!layer.children().empty()) {
    std::vector<Layer> children;
    children.reserve(layer.children().size());
    for (const Layer& child : layer.children()) {
      children.push_back(clone_layer_inner(document, child, next));
    }
    copy.children() = std::move(children);
  }
  return copy;
}

}  // namespace kestro
