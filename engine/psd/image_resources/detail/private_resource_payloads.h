// Payload builders of the engine's own image resources, used by the resource writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/document_settings.h"
#include "model/rgb_color.h"

namespace kestro::psd {

// 4210: magic, version 1, flag, setting byte, 0, colour count, colours, then "Nm01" and
// the names when any is non-empty. Raises std::runtime_error "Palette color name is too
// long" for a name over 4096 bytes.
std::vector<std::uint8_t> kestro_palette_resource(std::span<const RgbColor> colours,
                                                  bool palette_editing, std::uint8_t setting,
                                                  std::span<const std::string> names);

struct CompoundVectorRecord {
  std::uint32_t layer_id = 0;
  std::uint32_t kind = 0;  // CompoundVectorGroupKind 1 to 3
};

// 4211: magic, version 1, 0, record count, records. Raises the range error of
// checked_u32 "compound vector group count".
std::vector<std::uint8_t> compound_vector_resource(std::span<const CompoundVectorRecord> records);

struct LongShadowRecord {
  std::uint32_t layer_id = 0;
  std::uint16_t shadow_index = 0;
  float fade_percent = 0.0f;
};

// 4212: magic, version 1, 0, record count, records with sweep flag 1 and the fade clamped
// to 0..100 as 16.16 fixed point.
std::vector<std::uint8_t> long_shadow_resource(std::span<const LongShadowRecord> records);

// 4213: magic, version 1, the blend space (1 for linear light).
std::vector<std::uint8_t> blend_space_resource(BlendSpace space);

}  // namespace kestro::psd
