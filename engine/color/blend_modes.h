// The 28 blend modes on 8-bit RGB and the source-over-backdrop compositing of a blend.
#pragma once

#include <array>
#include <cstdint>

#include "model/blend_mode.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// Red, green and blue bytes, the same bytes as RgbColor.
using Rgb8 = std::array<std::uint8_t, 3>;

// True for the modes blended on the whole colour: hue, saturation, color, luminosity,
// darker and lighter colour.
bool blend_mode_is_whole_colour(BlendMode mode);

// True for normal, pass-through, dissolve and values outside the 28 modes, whose blend
// result is the source itself.
bool blend_mode_gives_source(BlendMode mode);

// The blend result B of a source colour over a backdrop colour. Separable modes work
// channel by channel in integers; hue, saturation, color and luminosity on the whole
// colour; darker and lighter colour pick one colour by luma. normal, passThrough,
// dissolve and unknown values give the source.
Rgb8 blend_rgb(const Rgb8& source, const Rgb8& backdrop, BlendMode mode);

// The colour of the blended source composited over the backdrop with both alphas
// (clamped to 0..1); black when the result would be fully transparent. The caller
// computes the resulting alpha itself.
Rgb8 composite_blended_rgb(const Rgb8& source, const Rgb8& backdrop, BlendMode mode,
                           float source_alpha, float backdrop_alpha);

}  // namespace kestro
