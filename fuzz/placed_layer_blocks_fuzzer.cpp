// Fuzz entry for the smart-object blocks: the first byte picks the reader of the rest, a
// placed-layer payload under one of its four keys (read, then written again with a moved
// placement and its own smart filters) or a linked-file payload (read, then written again).
// None may crash, hang or claim unbounded memory; a read block writes back what it read.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "psd/smart_objects/linked_layer_block.h"
#include "psd/smart_objects/placed_layer_block.h"
#include "psd/smart_objects/placed_layer_regeneration.h"

namespace {

using namespace kestro;
using namespace kestro::psd;

void placed_layer(std::string_view key, std::span<const std::uint8_t> payload) {
  const std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, payload);
  if (!info) return;
  SmartObjectPlacement placement = info->placement;
  for (std::size_t i = 0; i < 8; i += 2) placement.transform[i] += 3.0;
  SmartFilterDescriptorEdit edit;
  if (info->smart_filters) {
    edit.mode = info->smart_filters->unsupported ? 0 : 1;
    edit.stack = &*info->smart_filters;
    for (const SmartFilterEntry& entry : info->smart_filters->entries) {
      edit.entry_sources.push_back(entry.source_item);
    }
  }
  const std::optional<std::vector<std::uint8_t>> written = regenerate_placed_layer_payload(
      key, payload, placement, info->warp ? &*info->warp : nullptr, info->placed_uuid, edit);
  if (written && (key == "SoLd" || key == "SoLE")) {
    if (written->size() % 4 != 0) std::abort();
    // What was written reads again, with the moved corners.
    const std::optional<PlacedLayerInfo> reread = parse_placed_layer_block(key, *written);
    if (!reread || reread->placement.source_uuid != placement.source_uuid) std::abort();
  }
}

void linked_layer(std::span<const std::uint8_t> payload) {
  std::optional<std::vector<SmartObjectSource>> sources = parse_linked_layer_block(payload);
  if (!sources) return;
  SmartObjectLinkBlock block;
  block.sources = std::move(*sources);
  const std::vector<std::uint8_t> written = serialize_linked_layer_block(block);
  if (!parse_linked_layer_block(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: placed_layer("SoLd", payload); break;
    case 1: placed_layer("SoLE", payload); break;
    case 2: placed_layer("PlLd", payload); break;
    case 3: placed_layer("plLd", payload); break;
    default: linked_layer(payload); break;
  }
  return 0;
}
