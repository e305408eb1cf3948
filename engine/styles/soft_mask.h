// The soft masks of shadows and glows: a hard dilation by the spread's (or choke's) share of
// the size, a tent blur by the rest, and the inner effects' inversions, range gain and
// precise interior falloff.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Sizes are pixels; spread, choke and range are percentages (0..100 nominal). All work in
// place on a row-major w x h plane.

// Drop-shadow mask: dilation by D = lroundf(clamp_unit(spread / 100) x max(size, 0)), then,
// when lroundf(size) >= 1, a tent blur of radius max(lroundf(size), 2) - D if that is at
// least 2.
void prepare_layer_style_soft_mask(std::vector<float>& mask, int w, int h, float size,
                                   float spread);

// Outer-glow softer mask: the drop-shadow mask, then the range gain g = 100 / min(range, 100)
// (100 below range 1): values become min(v x g, 1) when g > 1.
void prepare_outer_glow_softer_mask(std::vector<float>& mask, int w, int h, float size,
                                    float spread, float range);

// Inner-shadow mask: every value becomes 1 - clamp_unit(v) (the outside of the shape), then
// the drop-shadow steps with the choke. The result stays inverted.
void prepare_photoshop_interior_soft_mask(std::vector<float>& mask, int w, int h, float size,
                                          float choke);

// Inner-glow softer mask: the inner-shadow mask, then the range gain; with invert_result
// every value becomes 1 - min(v x g, 1), without it min(v x g, 1) when g > 1.
void prepare_inner_glow_softer_mask(std::vector<float>& mask, int w, int h, float size, float choke,
                                    float range, bool invert_result);

// Inner-glow precise falloff. Choke 0: three box blurs of radius lroundf(size / 2) of the
// mask, then clamp_unit(1 - v). Otherwise the inverted mask expanded by size x choke, three
// box blurs of radius lroundf((1 - choke) x size / 2), clamped.
void prepare_layer_style_interior_falloff_mask(std::vector<float>& mask, int w, int h, float size,
                                               float choke);

}  // namespace render_detail
}  // namespace KESTRO_API
