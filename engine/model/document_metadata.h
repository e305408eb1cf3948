// DocumentMetadata: document-level data kept from a file, and the document's stores.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_object_store.h"
#include "model/unknown_psd_block.h"

namespace kestro KESTRO_API {

struct DocumentMetadata {
  // The PSD reader stores "psd.version" ("PSD" or "PSB") and "psd.color_mode".
  std::map<std::string, std::string> values;
  std::vector<UnknownPsdBlock> psd_blocks;  // document-level tagged blocks, file order
  SmartObjectStore smart_objects;
  SmartFilterEffectsStore smart_filter_effects;
  PatternStore patterns;
  std::vector<std::uint8_t> raw_global_layer_mask_info;  // written back as read
  std::vector<std::uint8_t> raw_image_resources;         // the whole section as read
  // The merged image read from the file; dropped when an edit is committed.
  std::optional<PixelBuffer> saved_composite;
};

}  // namespace kestro
