// Reading the fixed-layout legacy effects block 'lrFX' and its colour records.
#pragma once

#include <cstdint>
#include <span>

#include "model/export.h"
#include "model/layer_style.h"
#include "model/rgb_color.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The default style plus the enabled drop shadows ("dsdw" entries) of the block, in entry
// order; other effects are skipped. A bad signature, a length past the end or fewer than 12
// bytes left end the entry list; a "dsdw" entry shorter than 41 bytes gives the default
// style. Never throws.
LayerStyle parse_lrfx_layer_style(std::span<const std::uint8_t> payload,
                                  const CmykColorConverter& converter);

// A 10-byte colour record: u16 colour space (0 RGB, 1 HSB, 2 CMYK, 8 gray 0..10000, others
// read as RGB), then four u16 components. Raises "Unexpected end of PSD data" when short.
RgbColor read_legacy_effect_color(BigEndianReader& reader, const CmykColorConverter& converter);

}  // namespace psd
}  // namespace kestro
