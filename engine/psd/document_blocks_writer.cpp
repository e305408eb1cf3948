// The document-level tagged blocks of a layered file, in their file order.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/pattern_references.h"
#include "psd/detail/document_blocks.h"
#include "psd/filter_effects_block.h"
#include "psd/psd_strings.h"
#include "psd/sections.h"

namespace kestro::psd {

namespace {

struct Emission {
  std::uint64_t ordinal = 0;  // -1 (made in memory) sorts last
  const std::string* key = nullptr;
  bool long_length = false;
  const std::vector<std::uint8_t>* payload = nullptr;
};

// Linked-layer blocks are written from the bytes kept at reading; the serializer that
// rebuilds a changed one belongs with the smart-object blocks, not part of this build.
const std::vector<std::uint8_t>& kept_payload(
    const std::shared_ptr<const std::vector<std::uint8_t>>& raw, const char* what) {
  if (!raw) {
    throw std::runtime_error(std::string("PSD export of ") + what + " is not available yet");
  }
  return *raw;
}

void collect_pattern_ids(const std::vector<Layer>& layers, std::vector<std::string>& ids) {
  for (const Layer& layer : layers) {
    collect_referenced_pattern_ids(layer, ids);
    collect_pattern_ids(layer.children(), ids);
  }
}

}  // namespace

void write_document_tagged_blocks(BigEndianWriter& section, const Document& document, bool psb) {
  const DocumentMetadata& metadata = document.metadata();
  std::vector<Emission> emissions;
  for (const UnknownPsdBlock& block : metadata.psd_blocks) {
    emissions.push_back({static_cast<std::uint64_t>(block.ordinal), &block.key, block.long_length,
                         &block.payload});
  }
  for (const SmartObjectLinkBlock& block : metadata.smart_objects.blocks) {
    emissions.push_back({static_cast<std::uint64_t>(block.ordinal), &block.key, block.long_length,
                         &kept_payload(block.raw_payload, "changed linked smart-object sources")});
  }
  std::vector<std::vector<std::uint8_t>> effects_payloads;
  effects_payloads.reserve(metadata.smart_filter_effects.blocks.size());
  for (const SmartFilterEffectsBlock& block : metadata.smart_filter_effects.blocks) {
    effects_payloads.push_back(serialize_filter_effects_block(block));
    emissions.push_back({static_cast<std::uint64_t>(block.ordinal), &block.key, block.long_length,
                         &effects_payloads.back()});
  }
  std::stable_sort(emissions.begin(), emissions.end(),
                   [](const Emission& a, const Emission& b) { return a.ordinal < b.ordinal; });

  // Layers refer to patterns only through effects and vector fills that were made in
  // memory; their pattern block is written with the effects writer.
  std::vector<std::string> pattern_ids;
  collect_pattern_ids(document.layers(), pattern_ids);
  if (!pattern_ids.empty()) {
    throw std::runtime_error("PSD export of pattern blocks is not available yet");
  }

  // Layout: signature, key, length (unpadded), payload, zero bytes to a multiple of 4.
  for (const Emission& emission : emissions) {
    const std::optional<std::array<char, 4>> key = block_key_from_string(*emission.key);
    if (!key) {
      continue;
    }
    write_additional_layer_block(section, *key, *emission.payload, psb, emission.long_length,
                                 false);
    for (std::size_t pad = (4 - emission.payload->size() % 4) % 4; pad > 0; --pad) {
      section.write_u8(0);
    }
  }
}

}  // namespace kestro::psd
