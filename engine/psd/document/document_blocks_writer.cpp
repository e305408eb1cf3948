// The document-level tagged blocks of a layered file, in their file order.
#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "model/pattern_references.h"
#include "model/smart_object_layer.h"
#include "psd/codec/psd_strings.h"
#include "psd/codec/sections.h"
#include "psd/document/detail/document_blocks.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "psd/smart_objects/filter_effects_block.h"
#include "psd/smart_objects/linked_layer_block.h"

namespace kestro::psd {

namespace {

struct Emission {
  std::uint64_t ordinal = 0;  // -1 (made in memory) sorts last
  const std::string* key = nullptr;
  bool long_length = false;
  const std::vector<std::uint8_t>* payload = nullptr;
};

// The source ids the layer tree shows. Pruning sources nothing shows is safe only while
// every placed-layer block of the tree belongs to a smart object with a known source:
// `prune` turns false otherwise.
void collect_referenced_sources(const std::vector<Layer>& layers, std::set<std::string>& ids,
                                bool& prune) {
  for (const Layer& layer : layers) {
    if (layer_is_smart_object(layer)) {
      const std::string uuid = smart_object_source_uuid(layer);
      if (uuid.empty()) prune = false;
      ids.insert(uuid);
    } else {
      for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (block.key == "SoLd" || block.key == "SoLE" || block.key == "PlLd") prune = false;
      }
    }
    collect_referenced_sources(layer.children(), ids, prune);
  }
}

// The payload of a linked-layer block, without the sources no layer shows when pruning is
// on; nothing when no source is left.
std::optional<std::vector<std::uint8_t>> linked_layer_payload(const SmartObjectLinkBlock& block,
                                                              const std::set<std::string>& ids,
                                                              bool prune) {
  const bool prunable = prune && (block.key == "lnk2" || block.key == "lnkD" ||
                                  block.key == "lnk3") &&
                        !block.unparsed && !block.sources.empty();
  const auto unused = [&](const SmartObjectSource& source) { return ids.count(source.uuid) == 0; };
  if (!prunable || std::none_of(block.sources.begin(), block.sources.end(), unused)) {
    return serialize_linked_layer_block(block);
  }
  SmartObjectLinkBlock copy = block;
  copy.raw_payload.reset();
  std::erase_if(copy.sources, unused);
  if (copy.sources.empty()) return std::nullopt;
  return serialize_linked_layer_block(copy);
}

void collect_pattern_ids(const std::vector<Layer>& layers, std::vector<std::string>& ids) {
  for (const Layer& layer : layers) {
    collect_referenced_pattern_ids(layer, ids);
    collect_pattern_ids(layer.children(), ids);
  }
}

bool is_pattern_block_key(const std::string& key) {
  return key == "Patt" || key == "Pat2" || key == "Pat3";
}

// The patterns layers refer to that no kept pattern block holds: the store's copy, or a
// transparent 1 x 1 placeholder (named after the id when the store has no name) when the
// store lacks the pattern or cannot draw it; sorted by id.
std::vector<PatternResource> missing_patterns(const Document& document) {
  std::vector<std::string> referenced;
  collect_pattern_ids(document.layers(), referenced);
  if (referenced.empty()) {
    return {};
  }
  std::set<std::string> held;
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (is_pattern_block_key(block.key)) {
      for (std::string& id : pattern_ids_in_block(block.payload)) {
        held.insert(std::move(id));
      }
    }
  }
  std::vector<PatternResource> missing;
  for (const std::string& id : referenced) {
    if (held.count(id) != 0) {
      continue;
    }
    const PatternResource* found = document.metadata().patterns.find(id);
    if (found != nullptr && !pattern_tile_is_unrenderable(found->tile)) {
      missing.push_back(*found);
      continue;
    }
    PatternResource placeholder;
    placeholder.id = id;
    placeholder.name = found != nullptr && !found->name.empty() ? found->name : id;
    placeholder.tile = PixelBuffer(1, 1, PixelFormat::rgba8());
    placeholder.placeholder = 1;
    missing.push_back(std::move(placeholder));
  }
  std::sort(missing.begin(), missing.end(),
            [](const PatternResource& a, const PatternResource& b) { return a.id < b.id; });
  return missing;
}

void write_block(BigEndianWriter& section, const std::array<char, 4>& key,
                 std::span<const std::uint8_t> payload, bool long_length, bool psb) {
  write_additional_layer_block(section, key, payload, psb, long_length, false);
  for (std::size_t pad = (4 - payload.size() % 4) % 4; pad > 0; --pad) {
    section.write_u8(0);
  }
}

}  // namespace

void write_document_tagged_blocks(BigEndianWriter& section, const Document& document,
                                  const std::optional<std::vector<std::uint8_t>>& text_engine,
                                  bool psb) {
  const DocumentMetadata& metadata = document.metadata();
  std::vector<Emission> emissions;
  bool text_engine_written = false;
  for (const UnknownPsdBlock& block : metadata.psd_blocks) {
    const bool replaced = text_engine && block.key == "Txt2";
    text_engine_written = text_engine_written || replaced;
    emissions.push_back({static_cast<std::uint64_t>(block.ordinal), &block.key, block.long_length,
                         replaced ? &*text_engine : &block.payload});
  }
  std::set<std::string> referenced_sources;
  bool prune = true;
  collect_referenced_sources(document.layers(), referenced_sources, prune);
  std::vector<std::vector<std::uint8_t>> linked_payloads;
  linked_payloads.reserve(metadata.smart_objects.blocks.size());
  for (const SmartObjectLinkBlock& block : metadata.smart_objects.blocks) {
    std::optional<std::vector<std::uint8_t>> payload =
        linked_layer_payload(block, referenced_sources, prune);
    if (!payload) continue;
    linked_payloads.push_back(std::move(*payload));
    emissions.push_back({static_cast<std::uint64_t>(block.ordinal), &block.key, block.long_length,
                         &linked_payloads.back()});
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

  // Layout: signature, key, length (unpadded), payload, zero bytes to a multiple of 4.
  for (const Emission& emission : emissions) {
    if (const std::optional<std::array<char, 4>> key = block_key_from_string(*emission.key)) {
      write_block(section, *key, *emission.payload, emission.long_length, psb);
    }
  }

  if (text_engine && !text_engine_written) {
    write_block(section, {'T', 'x', 't', '2'}, *text_engine, false, psb);
  }

  // Patterns that layers use but no kept block holds follow every other block.
  const std::vector<PatternResource> patterns = missing_patterns(document);
  if (!patterns.empty()) {
    const std::vector<std::uint8_t> payload = serialize_patterns_block(patterns);
    if (!payload.empty()) {
      write_block(section, {'P', 'a', 't', 't'}, payload, false, psb);
    }
  }
}

}  // namespace kestro::psd
