// The style a layer record's effects blocks give together, and whether kept blocks still
// describe a layer's style.
#include "psd/layer_styles/layer_effects_blocks.h"

#include <optional>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/image_resource_section.h"
#include "psd/layer_styles/kestro_layer_style.h"
#include "psd/layer_styles/layer_style_merge.h"
#include "psd/layer_styles/layer_style_reader.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/layer_styles/legacy_layer_style.h"

namespace kestro::psd {

GlobalLight global_light_from_image_resources(std::span<const std::uint8_t> section) {
  const auto degrees = [section](std::uint16_t id, float fallback) {
    const std::optional<std::vector<std::uint8_t>> payload =
        find_image_resource_payload(section, id);
    // A missing or short resource falls back alone: with only 1037 present, holding 90, the result
    // is angle 90 and altitude 30.
    if (!payload || payload->size() < 4) {
      return fallback;
    }
    BigEndianReader reader(*payload);
    // Signed, so the bytes FF FF FF E2 give -30 rather than a huge angle; bytes after the fourth
    // are ignored.
    return static_cast<float>(read_i32(reader));
  };
  return GlobalLight{degrees(1037, 120.0f), degrees(1049, 30.0f)};
}

bool is_layer_effects_block_key(std::string_view key) {
  return key == "lfx2" || key == "lfxs" || key == "lmfx" || key == "lrFX";
}

LayerStyle layer_style_from_effects_blocks(std::span<const UnknownPsdBlock> blocks,
                                           const CmykColorConverter& converter) {
  LayerStyle style;
  // Stays set once an 'lmfx' is read: a later 'klFX' still replaces the style, yet 'lfx2' and
  // 'lfxs' blocks remain ignored.
  bool from_lmfx = false;
  bool descriptor_block_seen = false;
  const UnknownPsdBlock* legacy = nullptr;
  for (const UnknownPsdBlock& block : blocks) {
    if (block.key == "lmfx") {
      style = parse_lfx2_layer_style(block.payload, converter);
      from_lmfx = true;
    } else if (block.key == "lfx2" || block.key == "lfxs") {
      descriptor_block_seen = true;
      if (!from_lmfx) {
        // The earlier block wins per effect kind: an 'lfx2' with one stroke, then an 'lfxs' with
        // two strokes and a satin, give one stroke and the satin.
        merge_missing_layer_style_effects(style, parse_lfx2_layer_style(block.payload, converter));
      }
    } else if (block.key == "klFX") {
      if (std::optional<LayerStyle> own = parse_kestro_layer_style(block.payload)) {
        style = std::move(*own);
      }
    } else if (block.key == "lrFX") {
      legacy = &block;
    }
  }
  // Merged only after the loop, because a descriptor block may follow the 'lrFX' in the record. A
  // 'klFX' sets neither flag, so its empty lists are still filled here.
  if (legacy != nullptr && !descriptor_block_seen && !from_lmfx) {
    merge_missing_layer_style_effects(style, parse_lrfx_layer_style(legacy->payload, converter));
  }
  return style;
}

bool effects_blocks_describe_style(std::span<const UnknownPsdBlock> blocks,
                                   const LayerStyle& style, float angle, float altitude,
                                   const CmykColorConverter& converter) {
  LayerStyle kept = layer_style_from_effects_blocks(blocks, converter);
  // Must come before the comparison: it puts the given light into the kept effects that follow it
  // and clears their flags.
  resolve_global_light(kept, angle, altitude);
  return photoshop_lfx2_layer_style_payload(kept) == photoshop_lfx2_layer_style_payload(style);
}

}  // namespace kestro::psd
