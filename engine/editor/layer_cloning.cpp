// Duplicating layers.
#include "editor/layer_cloning.h"

#include <string>
#include <vector>

#include "editor/editor_failure.h"
#include "model/photoshop_layer_id.h"
#include "model/random_uuid.h"
#include "model/smart_object_layer.h"

namespace kestro {

Layer clone_layer(Document& document, const Layer& layer) {
  std::uint32_t next = next_photoshop_layer_id(document.layers());
  return clone_layer_inner(document, layer, next);
}

Layer clone_layer_inner(Document& document, const Layer& layer, std::uint32_t& next) {
  Layer copy = layer.clone_with_id(document.allocate_layer_id());
  set_photoshop_layer_id(copy, next);
  next += 1;
  if (layer_is_smart_object(copy)) {
    // The duplicate is a new placed instance of the same source: its own instance id, and
    // a copy of the smart-filter results keyed by it.
    const std::string old_uuid = smart_object_placed_uuid(layer);
    std::string fresh = generate_smart_object_uuid();
    SmartFilterEffectsStore& effects = document.metadata().smart_filter_effects;
    if (effects.find_unique(old_uuid) != nullptr) {
      if (!effects.clone_rekey(old_uuid, fresh)) fail("智能对象滤镜缓存无法安全复制。");
    } else if (layer.smart_filter_stack()) {
      fail("智能对象滤镜缓存不完整，暂不能复制此图层。");
    }
    copy.metadata()["kestro.smart_object.placed"] = std::move(fresh);
  }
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
