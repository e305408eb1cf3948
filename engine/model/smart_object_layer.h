// The "kestro.smart_object" metadata family of smart-object layers: identity, lock and
// dirty markers, writing and removing the keys, and the sources a layer subtree shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_store.h"

namespace kestro KESTRO_API {

class Document;

// "kestro.smart_object" is present, whatever its value.
bool layer_is_smart_object(const Layer& layer);
// The values of "kestro.smart_object" (the source id), "kestro.smart_object.placed" (this
// instance's id, which also keys its smart-filter record) and "kestro.smart_object.lock"
// (why it may not be edited); empty when absent.
std::string smart_object_source_uuid(const Layer& layer);
std::string smart_object_placed_uuid(const Layer& layer);
std::string smart_object_lock_reason(const Layer& layer);
// "kestro.smart_object.block_dirty" is present: the placed-layer block must be rebuilt.
bool layer_smart_object_block_dirty(const Layer& layer);
// On a smart object not marked yet, sets the marker to "1" advancing only the render
// revision; otherwise does nothing.
void mark_layer_smart_object_block_dirty(Layer& layer);

// Stores the placement, then "kestro.smart_object.placed" (only when `placed_uuid` is not
// empty), "kestro.smart_object.source_block" (always), "kestro.smart_object.lock" (erased
// when `lock_reason` is empty) and "kestro.smart_object.raster_status" (always).
void set_layer_smart_object_metadata(Layer& layer, const SmartObjectPlacement& placement,
                                     std::string_view placed_uuid, std::string_view source_block,
                                     std::string_view lock_reason, std::string_view raster_status);
// On a smart object: empties its smart-filter stack and erases every key beginning with
// "kestro.smart_object". Nothing on other layers.
void clear_layer_smart_object_metadata(Layer& layer);
// Makes a plain pixel layer of a smart object: clears the keys and drops its "SoLd",
// "SoLE", "PlLd" and "plLd" blocks (the blocks are only touched when one is present).
void strip_layer_smart_object_data(Layer& layer);
// The same for a layer of `document`; when no layer of the document still carries the
// stripped layer's placed id, its smart-filter record is removed from the document's store.
void strip_layer_smart_object_data(Document& document, Layer& layer);

// Appends, for the layer and then each descendant in order, a copy of the store's source
// that it shows, skipping ids already in `out` and ids the store lacks.
void collect_referenced_smart_object_sources(const Layer& layer, const SmartObjectStore& store,
                                             std::vector<SmartObjectSource>& out);

}  // namespace kestro
