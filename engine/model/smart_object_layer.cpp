// Smart-object layer metadata: reading and writing the key family, stripping it, and the
// placed ids of a layer tree.
#include "model/smart_object_layer.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/detail/placed_uuids.h"
#include "model/document.h"

namespace kestro {
namespace {

// Keeps a layer's smart-object state as string entries in its metadata, where the presence of the
// source key alone decides whether the layer counts as a smart object. The setter leaves the
// placement keys to store_smart_object_placement and writes the rest itself. Removal is layered:
// the document overload strips the layer, which clears the keys and then drops the placed-layer
// blocks, and afterwards decides on the filter record by searching the tree. The collectors walk
// layers depth first and append to the caller's vector without duplicates.
constexpr std::string_view kFamilyPrefix = "kestro.smart_object";
constexpr const char* kSourceKey = "kestro.smart_object";
constexpr const char* kPlacedKey = "kestro.smart_object.placed";
constexpr const char* kSourceBlockKey = "kestro.smart_object.source_block";
constexpr const char* kLockKey = "kestro.smart_object.lock";
constexpr const char* kRasterStatusKey = "kestro.smart_object.raster_status";
constexpr const char* kBlockDirtyKey = "kestro.smart_object.block_dirty";

std::string value_or_empty(const Layer& layer, const char* key) {
  const LayerMetadata& metadata = layer.metadata();
  const auto it = metadata.find(key);
  return it == metadata.end() ? std::string() : it->second;
}

bool is_placed_layer_block(const UnknownPsdBlock& block) {
  return block.key == "SoLd" || block.key == "SoLE" || block.key == "PlLd" ||
         block.key == "plLd";
}

}  // namespace

bool layer_is_smart_object(const Layer& layer) { return layer.metadata().count(kSourceKey) != 0; }

std::string smart_object_source_uuid(const Layer& layer) {
  return value_or_empty(layer, kSourceKey);
}

std::string smart_object_placed_uuid(const Layer& layer) {
  return value_or_empty(layer, kPlacedKey);
}

std::string smart_object_lock_reason(const Layer& layer) { return value_or_empty(layer, kLockKey); }

bool layer_smart_object_block_dirty(const Layer& layer) {
  return layer.metadata().count(kBlockDirtyKey) != 0;
}

void mark_layer_smart_object_block_dirty(Layer& layer) {
  if (!layer_is_smart_object(layer) || layer_smart_object_block_dirty(layer)) return;
  layer.metadata_without_content_bump()[kBlockDirtyKey] = std::string("1");
}

void set_layer_smart_object_metadata(Layer& layer, const SmartObjectPlacement& placement,
                                     std::string_view placed_uuid, std::string_view source_block,
                                     std::string_view lock_reason,
                                     std::string_view raster_status) {
  store_smart_object_placement(layer, placement);
  LayerMetadata& metadata = layer.metadata();
  // An empty id leaves the id already on the layer in place, whereas an empty lock reason below
  // erases the old one, so a layer can be unlocked without losing its identity.
  if (!placed_uuid.empty()) metadata[kPlacedKey] = std::string(placed_uuid);
  metadata[kSourceBlockKey] = std::string(source_block);
  if (!lock_reason.empty()) {
    metadata[kLockKey] = std::string(lock_reason);
  } else {
    metadata.erase(kLockKey);
  }
  metadata[kRasterStatusKey] = std::string(raster_status);
}

void clear_layer_smart_object_metadata(Layer& layer) {
  if (!layer_is_smart_object(layer)) return;
  layer.clear_smart_filter_stack();
  // Any key that merely begins with the family name goes too: no dot is required after it.
  std::erase_if(layer.metadata(), [](const auto& entry) {
    return std::string_view(entry.first).starts_with(kFamilyPrefix);
  });
}

void strip_layer_smart_object_data(Layer& layer) {
  clear_layer_smart_object_metadata(layer);
  // The const view lets the check run without the mutable accessor, which is reached only when
  // something will be erased. The check ignores the metadata keys, so such blocks also go from a
  // layer that was no smart object.
  const std::vector<UnknownPsdBlock>& blocks = std::as_const(layer).unknown_psd_blocks();
  if (std::none_of(blocks.begin(), blocks.end(), is_placed_layer_block)) return;
  std::erase_if(layer.unknown_psd_blocks(), is_placed_layer_block);
}

void strip_layer_smart_object_data(Document& document, Layer& layer) {
  // The id is copied first because stripping a smart object erases its key. The later search
  // therefore no longer matches this layer, and finds the id only if another layer shares it, in
  // which case the record stays.
  const std::string placed = smart_object_placed_uuid(layer);
  strip_layer_smart_object_data(layer);
  if (!placed.empty() && !layer_tree_has_placed_uuid(document.layers(), placed)) {
    document.metadata().smart_filter_effects.remove(placed);
  }
}

void collect_referenced_smart_object_sources(const Layer& layer, const SmartObjectStore& store,
                                             std::vector<SmartObjectSource>& out) {
  if (layer_is_smart_object(layer)) {
    const std::string uuid = smart_object_source_uuid(layer);
    const SmartObjectSource* source = store.find(uuid);
    // The search over `out` also sees entries from earlier calls, so one vector can gather several
    // layers without repeating a source.
    const bool held = std::any_of(out.begin(), out.end(),
                                  [&uuid](const SmartObjectSource& s) { return s.uuid == uuid; });
    if (source != nullptr && !held) out.push_back(*source);
  }
  for (const Layer& child : layer.children()) {
    collect_referenced_smart_object_sources(child, store, out);
  }
}

// Appends the placed ids of the layer and its descendants, parent before children, each once: ids
// A, B, A yield A, B.
void collect_placed_uuids(const Layer& layer, std::vector<std::string>& out) {
  std::string placed = smart_object_placed_uuid(layer);
  if (!placed.empty() && std::find(out.begin(), out.end(), placed) == out.end()) {
    out.push_back(std::move(placed));
  }
  for (const Layer& child : layer.children()) collect_placed_uuids(child, out);
}

bool layer_tree_has_placed_uuid(const std::vector<Layer>& layers, std::string_view uuid) {
  return std::any_of(layers.begin(), layers.end(), [uuid](const Layer& layer) {
    const LayerMetadata& metadata = layer.metadata();
    // Testing the iterator keeps a missing key from matching an empty `uuid`; a key that is
    // present but empty would match it.
    const auto it = metadata.find(kPlacedKey);
    return (it != metadata.end() && it->second == uuid) ||
           layer_tree_has_placed_uuid(layer.children(), uuid);
  });
}

}  // namespace kestro
