// DocumentMetadata: document-level data kept from a file, and the document's stores.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/shared_bytes.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_object_store.h"
#include "model/unknown_psd_block.h"

namespace kestro KESTRO_API {

// A run of the kept image-data section below: its bytes as read, or packed into fewer
// (see psd/detail/byte_run_packing.h).
struct StoredImageDataPiece {
  std::uint64_t offset = 0;  // where its bytes start in the section
  std::uint64_t size = 0;    // how many bytes of the section it stands for
  bool packed = false;
  std::vector<std::uint8_t> bytes;
};

// The image-data section of an 8-bit RGB file as it was read: the compression field and the
// planes after it (red, green, blue, then the extra ones), with what the rest of the file
// must say about those planes for the section to be written again unchanged. The section
// is held in pieces that follow each other: the first holds the compression field and any
// PackBits row-length table as read, the others the planes' bytes that follow.
struct StoredImageData {
  std::shared_ptr<const std::vector<StoredImageDataPiece>> pieces;
  std::uint64_t size = 0;  // the section's bytes
  std::uint16_t compression = 0;
  bool psb = false;  // PackBits row lengths are 4 bytes wide (PSB) rather than 2 (PSD)
  std::uint16_t channels = 0;
  bool merged_transparency = false;  // the first extra plane is the document's transparency
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct DocumentMetadata {
  // The PSD reader stores "psd.version" ("PSD" or "PSB") and "psd.color_mode".
  std::map<std::string, std::string> values;
  SharedPsdBlocks psd_blocks;  // document-level tagged blocks, file order
  SmartObjectStore smart_objects;
  SmartFilterEffectsStore smart_filter_effects;
  PatternStore patterns;
  std::vector<std::uint8_t> raw_global_layer_mask_info;  // written back as read
  SharedBytes raw_image_resources;                       // the whole section as read
  // The merged image read from the file; dropped when an edit is committed.
  std::optional<PixelBuffer> saved_composite;
  // The file's image data, kept when the read asked for it; written back in place of a
  // rendered composite while present, so whoever changes the document drops it (the
  // editor does when an edit is committed).
  std::optional<StoredImageData> stored_image_data;
};

}  // namespace kestro
