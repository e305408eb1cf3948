// Blend If: how far a layer shows by its own colour and by the colour beneath it.
#pragma once

#include <cstdint>

#include "model/blend_if.h"
#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// The ramp of one slider pair at a level: 0 outside black_low..white_high, rising from
// 1/(black_high − black_low + 1) at black_low, 1 between black_high and white_low,
// falling toward white_high.
float blend_if_threshold_factor(const BlendIfThresholds& thresholds, std::uint8_t value);

// (299·R + 590·G + 111·B + 500) div 1000, the level the gray sliders test.
std::uint8_t blend_if_gray_value(RgbColor color);

// The product of the gray, red, green and blue ramps of this layer's sliders (source) or
// of the underlying sliders, for the given colour; 0..1.
float blend_if_source_factor(const LayerBlendIf& blend_if, RgbColor color);
float blend_if_underlying_factor(const LayerBlendIf& blend_if, RgbColor color);

// The integer forms the compositor uses, 0..255.
std::uint8_t blend_if_source_alpha_byte(const LayerBlendIf& blend_if, RgbColor color);
std::uint8_t blend_if_underlying_alpha_byte(const LayerBlendIf& blend_if, RgbColor color);

}  // namespace kestro
