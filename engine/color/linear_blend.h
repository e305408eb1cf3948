// The blend modes and the compositing formulas on linear-light values, for documents whose
// layers mix in linear light as Photoshop mixes those of a 32-bit document. Colours come
// and go as bytes encoded with the sRGB curve (color/linear_light.h); in between they are
// linear-light values in single precision.
#pragma once

#include <array>

#include "color/blend_modes.h"
#include "color/special_fill.h"
#include "model/blend_mode.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// Red, green and blue as linear-light values, 0..1.
using LinearRgb = std::array<float, 3>;

// One channel of a separable mode on linear-light values s (source) and b (backdrop), each
// 0..1, in the continuous forms of the modes (multiply s·b, screen s + b − s·b, overlay and
// hard light with their halves split at 0.5, dodge b / (1 − s), burn 1 − (1 − b) / s, soft
// light as on bytes, pin and vivid light split at 0.5, linear light b + 2s − 1, hard mix 1
// where s + b reaches 1, divide b / s with 0 / 0 = 0), clamped to 0..1. Whole-colour modes
// and the modes that give the source give s.
float blend_linear_channel(float s, float b, BlendMode mode);

// The blend result of every mode on linear-light colours: blend_linear_channel per channel,
// or on the whole colour: hue, saturation, color and luminosity by SetLum and SetSat
// with the luma 0.3 R + 0.59 G + 0.11 B, darker and lighter colour picking the colour of
// lower or higher luma (the backdrop when equal).
LinearRgb blend_linear(const LinearRgb& source, const LinearRgb& backdrop, BlendMode mode);

// composite_blended_rgb in linear light: both colours taken to linear light, blended and
// mixed there by the two alphas (clamped to 0..1), and encoded again; black when the
// result would be fully transparent.
Rgb8 composite_blended_linear(const Rgb8& source, const Rgb8& backdrop, BlendMode mode,
                              float source_alpha, float backdrop_alpha);

// composite_special_fill_rgb in linear light: the fill opacity fades the source toward the
// mode's neutral value inside the blend (white for the burns, black otherwise; for vivid
// light the burned or dodged remapped source, for linear light the shift 2s − 1, for hard
// mix the threshold, which becomes the ramp (b − f (1 − s)) / (1 − f)), and coverage and
// opacity weigh the blend against the backdrop as on bytes.
SpecialFillResult composite_special_fill_linear(const Rgb8& source, const Rgb8& backdrop,
                                                BlendMode mode, float coverage, float fill_opacity,
                                                float opacity, float backdrop_alpha);

// The colour wa·a + wb·b mixed in linear light and encoded: the weights are the shares of
// the two colours in the result (a fade, or the mask of an adjustment).
Rgb8 mix_linear(const Rgb8& a, float wa, const Rgb8& b, float wb);

}  // namespace kestro
