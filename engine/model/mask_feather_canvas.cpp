// Feather canvas bookkeeping of layer masks.
#include "model/mask_feather_canvas.h"

#include <algorithm>
#include <utility>

#include "model/layer_tree.h"

namespace kestro {

void sync_layer_mask_feather_canvas(Layer& layer, Rect canvas) {
  if (!subtree_feather_canvas_stale(layer, canvas)) return;
  const std::optional<LayerMask>& mask = std::as_const(layer).mask();
  // The test reads through the const accessor; the mutable mask() is called only when there is a
  // canvas to write.
  if (mask && mask->feather > 0.0 && mask->feather_canvas != canvas) {
    layer.mask()->feather_canvas = canvas;
  }
  const std::vector<Layer>& children = std::as_const(layer).children();
  const bool below_stale =
      std::any_of(children.begin(), children.end(),
                  [canvas](const Layer& child) { return subtree_feather_canvas_stale(child, canvas); });
  // The mutable children() is reached only when something below is stale; children already in step
  // return at once from their own check.
  if (!below_stale) return;
  for (Layer& child : layer.children()) sync_layer_mask_feather_canvas(child, canvas);
}

}  // namespace kestro
