// Text transforms and smart-object placements under a geometry edit's affine map.
#include "tools/detail/layer_metadata_transforms.h"

#include <optional>
#include <utility>

#include "model/affine_transform_text.h"
#include "model/layer_flags.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"

namespace kestro::render_detail {
namespace {

constexpr const char* kTextTransformKey = "kestro.text.transform";

// Calls `visit` on every layer of the tree that is not a group, depth first in list order.
template <typename Visit>
void for_each_leaf(std::vector<Layer>& layers, const Visit& visit) {
  for (Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      for_each_leaf(layer.children(), visit);
    } else {
      visit(layer);
    }
  }
}

}  // namespace

void compose_text_layer_transform(Layer& layer, const std::array<double, 6>& map) {
  if (!layer_is_text(layer)) return;
  const bool identity_linear = map[0] == 1.0 && map[1] == 0.0 && map[2] == 0.0 && map[3] == 1.0;
  std::optional<AffineTransform> base;
  const LayerMetadata& metadata = std::as_const(layer).metadata();
  if (const auto it = metadata.find(kTextTransformKey); it != metadata.end()) {
    base = parse_layer_affine_transform(it->second);
  }
  if (!base) {
    // A text layer without a transform is placed by its bounds; a pure move leaves it so.
    if (identity_linear) return;
    const Rect bounds = layer.bounds();
    base = AffineTransform{1.0, 0.0, 0.0, 1.0, double(bounds.x), double(bounds.y)};
  }
  layer.metadata_without_content_bump()[kTextTransformKey] =
      serialize_layer_affine_transform(compose_layer_affine_transform(map, *base));
}

void compose_document_text_transforms(std::vector<Layer>& layers,
                                      const std::array<double, 6>& map) {
  for_each_leaf(layers, [&](Layer& layer) { compose_text_layer_transform(layer, map); });
}

void compose_document_smart_object_placements(std::vector<Layer>& layers,
                                              const std::array<double, 6>& map) {
  for_each_leaf(layers, [&](Layer& layer) {
    if (!layer_is_smart_object(layer)) return;
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) return;
    store_smart_object_placement(layer, transformed_smart_object_placement(*placement, map));
    mark_layer_smart_object_block_dirty(layer);
    layer.metadata()["kestro.smart_object.raster_status"] = "kestro_raster";
  });
}

}  // namespace kestro::render_detail
