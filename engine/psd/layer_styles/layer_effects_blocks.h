// The style a layer record's effects blocks give together ('lmfx', 'lfx2', 'lfxs', 'klFX',
// 'lrFX'), and whether blocks kept from a file still describe a layer's style.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/export.h"
#include "model/layer_style.h"
#include "model/unknown_psd_block.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The document's global light, which effects that follow it take at reading.
struct GlobalLight {
  float angle = 120.0f;
  float altitude = 30.0f;
};

// Image resources 1037 (angle) and 1049 (altitude) of a resource section, each the first four
// bytes of its payload as a signed integer; the defaults when a resource is absent or short.
GlobalLight global_light_from_image_resources(std::span<const std::uint8_t> section);

// True for the keys of the effects blocks a generated 'lfx2' replaces: "lfx2", "lfxs",
// "lmfx" and "lrFX".
bool is_layer_effects_block_key(std::string_view key);

// The effects blocks of one record combined in file order: 'lmfx' replaces the style and
// makes later 'lfx2'/'lfxs' blocks be ignored; an 'lfx2' or 'lfxs' fills the effect kinds
// the style lacks; a readable 'klFX' replaces the style; the last 'lrFX' fills the missing
// kinds at the end, only when the record has no 'lfx2', 'lfxs' or 'lmfx'. Other blocks are
// ignored. Starts from (and without effects blocks gives) the default style; global light is
// not resolved. Never throws except on allocation failure.
LayerStyle layer_style_from_effects_blocks(std::span<const UnknownPsdBlock> blocks,
                                           const CmykColorConverter& converter);

// Whether the effects blocks kept from the file still describe `style`: they are read as
// above with global light resolved to `angle` and `altitude`, and both styles must write the
// same 'lfx2' payload. The style's own flags other than `enabled` are not compared (they
// travel in other blocks).
bool effects_blocks_describe_style(std::span<const UnknownPsdBlock> blocks,
                                   const LayerStyle& style, float angle, float altitude,
                                   const CmykColorConverter& converter);

}  // namespace psd
}  // namespace kestro
