// Blurs of float mask planes: the edge-normalised box blur and its repeated forms, the tent
// blur, and the radii the layer styles derive from their sizes.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Both blurs sum their windows exactly (in fixed point), so a pixel's result does not depend
// on where the plane around it starts or ends beyond the window: a render strip's part of a
// mask equals the same part of the whole mask.

// One box blur of src into dst, horizontal pass into scratch first. Each output is the mean
// of the samples of its window that lie inside the plane, so a constant plane stays
// constant up to its borders; radius 0 copies. The three planes must hold w x h values;
// nothing happens otherwise or when w < 1 or h < 1.
void box_blur_mask_into(const std::vector<float>& src, std::vector<float>& scratch,
                        std::vector<float>& dst, int w, int h, int radius);

// `passes` box blurs of one radius, in place. Nothing when radius < 1, passes < 1 or the
// plane is empty.
void blur_mask_in_place(std::vector<float>& mask, int w, int h, int radius, int passes);

// The ceiling of max(size, 0) as an integer; 0 for not-a-number.
int layer_style_falloff_radius(float size);

// Box blurs whose radii sum to layer_style_falloff_radius(size), at most three passes
// (radius 10 blurs with 4, 3 and 3).
void blur_layer_style_mask_in_place(std::vector<float>& mask, int w, int h, float size);

// Separable tent blur of radius a = satin_tent_peak(radius): weights a - |k - j| over a x a,
// samples outside the plane counting as 0 (the borders darken). Nothing when radius <= 0.
void blur_satin_tent_mask_in_place(std::vector<float>& mask, int w, int h, float radius);

// 0 when radius <= 0, else max(lroundf(radius), 2).
int satin_tent_peak(float radius);

// max(0, lroundf(size x 0.5)).
int interior_style_blur_radius(float size);

}  // namespace render_detail
}  // namespace KESTRO_API
