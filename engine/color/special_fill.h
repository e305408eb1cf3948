// Compositing for the blend modes in which a layer's fill opacity acts inside the blend.
#pragma once

#include "color/blend_modes.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// True for colorDodge, colorBurn, difference, linearBurn, linearDodge, vividLight,
// linearLight and hardMix: modes whose result changes when the fill opacity fades the
// source toward the mode's neutral value instead of fading the blended result.
bool blend_mode_has_special_fill(BlendMode mode);

struct SpecialFillResult {
  Rgb8 color;
  float alpha = 0.0f;
};

// Composites one source colour over the backdrop for a layer whose fill opacity is not
// 1 and whose mode has a special fill: the source is faded by the fill opacity inside
// the blend, while coverage and opacity weigh the blend against the backdrop. The four
// fractions are clamped to 0..1 (not-a-number counts as 0).
SpecialFillResult composite_special_fill_rgb(const Rgb8& source, const Rgb8& backdrop,
                                             BlendMode mode, float coverage, float fill_opacity,
                                             float opacity, float backdrop_alpha);

}  // namespace kestro
