// Everything a layered write decides before a byte of the file is written: the document
// actually written, its composite and extra planes, the layer records with the places
// their planes are read from, and what each record carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/document.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/plane_writing.h"
#include "psd/document/document_alpha_composite.h"
#include "psd/document/layer_encoding.h"
#include "psd/image_resources/image_resources_writer.h"
#include "psd/layer_styles/layer_effects_blocks.h"

namespace kestro::psd {

struct LayeredWritePlan {
  // The document written: the caller's, or a prepared copy kept here (compound vectors
  // expanded, or a blank layer added to a document without any).
  std::unique_ptr<const Document> copy;
  const Document* document = nullptr;
  DocumentAlphaComposite composite;
  // The file's image data, written as read in place of a rendered composite (the composite
  // and the extra planes are then left empty, and the header's channel count and the
  // merged-transparency flag are the file's).
  const StoredImageData* stored_image_data = nullptr;
  bool merged_transparency = false;
  // The extra composite planes (the merged transparency first, then the document's
  // channels) and their descriptions.
  std::vector<std::span<const std::uint8_t>> extra_planes;
  std::vector<CompositeChannelInfo> extra_descriptions;
  Rect canvas;
  // Bottom record first; every channel's data left out, its plane at sources[i] in record
  // and channel order.
  std::vector<EncodedLayer> records;
  std::vector<PlaneSource> sources;
  std::vector<std::uint32_t> layer_ids;  // 'lyid' to write per record; 0 for none
  bool omit_smart_object_blocks = false;
  GlobalLight light;
  std::vector<std::uint8_t> image_resources;  // the section's payload
  // A newly authored text-engine block, or nothing to keep the document's as read.
  std::optional<std::vector<std::uint8_t>> text_engine;
  // The colour conversion the file's kept vector blocks were read with.
  DocumentColorTransforms colors;
};

// Checks the document against the format's limits (sides, records, channels) and plans
// its write. Raises what DocumentIo::write_layered_rgb8 raises before writing anything.
LayeredWritePlan plan_layered_write(const Document& document, bool psb);

}  // namespace kestro::psd
