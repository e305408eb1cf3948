// Smart objects of a file as the document reader brings them in.
#include "psd/document/smart_object_import.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "model/smart_object_layer.h"
#include "model/smart_object_warp.h"
#include "psd/smart_objects/linked_layer_block.h"
#include "psd/smart_objects/placed_layer_block.h"

namespace kestro::psd {

// Carries smart objects from a file's blocks to settled layers, in steps that build on each other.
// Placed-layer blocks are parsed into the record and then copied onto the layer as metadata, lock
// reason and filter stack, while linked-layer blocks become store entries. Two recursive passes
// then check the layers against the filter-effects store and the source store. The steps
// communicate through the layer's lock reason: the filter pass may remove a lock that the
// classifying pass counts by, so it has to run first.
void read_placed_layer_blocks(LayerRecord& record) {
  bool sold_read = false;
  for (const UnknownPsdBlock& block : record.blocks) {
    const std::string& key = block.key;
    if (key == "SoLd" || key == "SoLE") {
      std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, block.payload);
      if (info) {
        record.placed = std::move(info);
        record.placed_block_key = key;
        sold_read = true;
      } else if (!sold_read) {
        // Discards what an earlier "PlLd" gave. The mark also keeps a later "PlLd" from filling
        // the record again; only a readable "SoLd" or "SoLE" still can.
        record.placed.reset();
        record.placed_block_key.clear();
        record.smart_object_block_unreadable = true;
      }
    } else if ((key == "PlLd" || key == "plLd") && !sold_read &&
               !record.smart_object_block_unreadable) {
      // A block that fails here leaves no mark, so on its own it gives the layer no smart-object
      // metadata.
      if (std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, block.payload)) {
        record.placed = std::move(info);
        record.placed_block_key = key;
      }
    }
  }
}

void import_placed_layer(Layer& layer, const LayerRecord& record) {
  // Tested before the unreadable mark because a record can have both: a damaged "SoLd" followed by
  // a readable one leaves the mark set.
  if (record.placed) {
    const PlacedLayerInfo& info = *record.placed;
    set_layer_smart_object_metadata(layer, info.placement, info.placed_uuid,
                                    record.placed_block_key, info.lock_reason,
                                    "psd_raster_preview");
    if (info.smart_filters) layer.set_smart_filter_stack(*info.smart_filters);
    if (info.warp && info.lock_reason.empty()) {
      layer.metadata()["kestro.smart_object.warp"] = serialize_smart_object_warp(*info.warp);
    }
  } else if (record.smart_object_block_unreadable) {
    auto& metadata = layer.metadata();
    metadata["kestro.smart_object"] = "";
    // classify_smart_object looks for this reason to count the layer as a preview before it
    // searches for a source.
    metadata["kestro.smart_object.lock"] = "unparsed";
    metadata["kestro.smart_object.raster_status"] = "psd_raster_preview";
  }
}

SmartObjectLinkBlock linked_layer_block_from(UnknownPsdBlock block) {
  SmartObjectLinkBlock link;
  link.key = std::move(block.key);
  link.long_length = block.long_length;
  link.ordinal = block.ordinal;
  // Parsing has to come before the payload is moved into the shared buffer below. The raw bytes
  // are kept whether or not it succeeds.
  std::optional<std::vector<SmartObjectSource>> sources = parse_linked_layer_block(block.payload);
  link.raw_payload = std::make_shared<const std::vector<std::uint8_t>>(std::move(block.payload));
  if (sources) {
    link.sources = std::move(*sources);
  } else {
    link.unparsed = true;
  }
  return link;
}

namespace {

// The stack with the filter mask of the layer's result record; unsupported when there is no
// usable record or its mask did not decode.
void settle_smart_filter_stack(Layer& layer, const SmartFilterEffectsStore& store) {
  // Dereferenced without a test: the caller makes sure that the layer has a stack. The copy is
  // changed and set back at the end.
  SmartFilterStack stack = *layer.smart_filter_stack();
  const SmartFilterEffectsRecord* record = store.find_unique(smart_object_placed_uuid(layer));
  if (record == nullptr || !record->fully_parsed || !record->uuid_unique) {
    stack.unsupported = true;
  } else if (record->has_mask_section) {
    const bool has_data = record->mask_decoded && record->mask && record->mask->pixels &&
                          !record->mask->pixels->empty();
    if (!has_data) {
      stack.unsupported = true;
    } else {
      const Rect bounds = record->mask->bounds;
      const std::vector<std::uint8_t>& bytes = *record->mask->pixels;
      // The copy below relies on one byte for each pixel: bounds of 300 x 200 need exactly 60000
      // bytes. The product is taken in 64 bits so that large sides do not overflow.
      if (bounds.empty() || std::uint64_t(bytes.size()) != std::uint64_t(bounds.width) *
                                                               std::uint64_t(bounds.height)) {
        stack.unsupported = true;
      } else {
        stack.mask_bounds = bounds;
        stack.mask = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
        std::copy(bytes.begin(), bytes.end(), stack.mask.data().begin());
      }
    }
  }
  // Nothing above clears `unsupported`, so a stack that arrived with it set keeps its lock.
  if (!stack.unsupported && smart_object_lock_reason(layer) == "filters") {
    layer.metadata().erase("kestro.smart_object.lock");
  }
  layer.set_smart_filter_stack(std::move(stack));
}

void classify_smart_object(Layer& layer, const SmartObjectStore& store,
                           SmartObjectImportCounts& counts) {
  const std::string uuid = smart_object_source_uuid(layer);
  // Without this early return the layer would go on to the source lookup and lose its metadata if
  // nothing was found.
  if (uuid.empty() && smart_object_lock_reason(layer) == "unparsed") {
    ++counts.preview;
    return;
  }
  const SmartObjectSource* source = store.find(uuid);
  if (source == nullptr) {
    clear_layer_smart_object_metadata(layer);
    ++counts.missing;
    return;
  }
  // An existing lock is not overwritten, so a layer with an external source that is already locked
  // for "filters" counts as a preview, not as external.
  if (source->kind != 0 && smart_object_lock_reason(layer).empty()) {
    layer.metadata()["kestro.smart_object.lock"] = "external";
  }
  // Read again because the lock may just have been set.
  const std::string reason = smart_object_lock_reason(layer);
  if (reason.empty()) {
    ++counts.imported;
  } else if (reason == "external") {
    ++counts.external;
  } else {
    ++counts.preview;
  }
}

}  // namespace

void finalize_smart_filter_layers(std::vector<Layer>& layers, const SmartFilterEffectsStore& store) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) finalize_smart_filter_layers(layer.children(), store);
    if (layer.smart_filter_stack()) settle_smart_filter_stack(layer, store);
  }
}

void finalize_smart_object_layers(std::vector<Layer>& layers, const SmartObjectStore& store,
                                  SmartObjectImportCounts& counts) {
  // Adds to `counts` without resetting it, which lets the recursion share one total; each
  // smart-object layer raises exactly one field.
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) finalize_smart_object_layers(layer.children(), store, counts);
    if (layer_is_smart_object(layer)) classify_smart_object(layer, store, counts);
  }
}

}  // namespace kestro::psd
