// Falloff of the outer glow's precise technique: a smoothstep over the distance from the
// shape, full inside the spread's share of the size and 0 beyond the size.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// c x c x (3 - 2c) with c = clamp_unit(t).
float smoothstep_unit(float t);

// The alpha at `distance` from the shape: 1 up to (spread / 100) x size, 1 - smoothstep
// beyond it, 0 past the size. A size of 0 gives 1 at distance 0 and 0 elsewhere; a spread of
// 99.9 or more gives 1 up to the size.
float layer_style_falloff_alpha(float distance, float size, float spread);

// A new plane: each pixel's source strength (the strongest value of its nearest blob) times
// the falloff alpha of its chamfer distance. Empty for an empty mask.
std::vector<float> distance_falloff_mask(const std::vector<float>& mask, int w, int h, float size,
                                         float spread);

}  // namespace render_detail
}  // namespace KESTRO_API
