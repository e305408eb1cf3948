// Reading the descriptor-based layer-effects blocks ('lfx2', 'lfxs', 'lmfx') into a
// LayerStyle.
#pragma once

#include <cstdint>
#include <span>

#include "color/icc_transforms.h"
#include "model/export.h"
#include "model/layer_style.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"

namespace kestro KESTRO_API {
namespace psd {

// Upper bounds of effect sizes (blurs, stroke widths, bevel sizes and softening) and
// distances as read from any effects block: the largest values the effect dialogs offer, so
// that a crafted file cannot hand the renderers a huge blur or offset.
inline constexpr float kMaxEffectSize = 250.0f;
inline constexpr float kMaxEffectDistance = 30000.0f;

// u32 effects version (ignored), u32 descriptor version (must be 16), then the descriptor.
// Never throws: any other version or any failure while reading gives the default style.
LayerStyle parse_lfx2_layer_style(std::span<const std::uint8_t> payload,
                                  const CmykColorConverter& converter);

// The style of a layer-effects descriptor: "masterFXSwitch" and the enabled effects of the
// single keys ("DrSh", "IrSh", "innerShadow", ...) followed by those of the "...Multi"
// lists. Gray colours are never colour-managed here. Never throws: a failure gives the
// default style.
LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                            const CmykToRgbTransform* cmyk);

}  // namespace psd
}  // namespace kestro
