// Smart objects of a file as the document reader brings them in: the placed-layer blocks of
// a layer record, their layer metadata, the document's linked-layer blocks, and the passes
// that settle, once every layer exists, which smart objects and smart-filter stacks the
// engine can render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/layer.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_object_store.h"
#include "model/unknown_psd_block.h"
#include "psd/document/layer_record.h"

namespace kestro::psd {

// Reads the record's placed-layer blocks into `placed`: a readable "SoLd"/"SoLE" wins over
// "PlLd"/"plLd" in either order; an unreadable "SoLd"/"SoLE" met before any readable one
// leaves `placed` empty (unless a later one reads) and marks the record.
void read_placed_layer_blocks(LayerRecord& record);

// The smart-object metadata of the record's placed-layer data (raster status
// "psd_raster_preview"), its smart-filter stack, and its warp when nothing locks it; a
// record whose block did not read becomes a smart object without a source, locked
// "unparsed".
void import_placed_layer(Layer& layer, const LayerRecord& record);

// A document-level "lnk" block as a store block; a payload that does not read is kept raw
// and marked unparsed.
SmartObjectLinkBlock linked_layer_block_from(UnknownPsdBlock block);

struct SmartObjectImportCounts {
  std::uint64_t imported = 0;  // source found, nothing locks the layer
  std::uint64_t preview = 0;   // locked for another reason than an external source
  std::uint64_t external = 0;  // the source is an external file
  std::uint64_t missing = 0;   // no such source: imported as a plain layer
};

// Children before their parent: each smart-filter stack takes the filter mask of its
// placed layer's result record, or is marked unsupported when that record is missing, not
// unique or its mask did not decode. A layer locked only for its filters is unlocked when
// its stack stays supported.
void finalize_smart_filter_layers(std::vector<Layer>& layers, const SmartFilterEffectsStore& store);

// Children before their parent: counts every smart-object layer, locks those with an
// external source ("external") and turns those whose source is missing into plain layers.
void finalize_smart_object_layers(std::vector<Layer>& layers, const SmartObjectStore& store,
                                  SmartObjectImportCounts& counts);

}  // namespace kestro::psd
