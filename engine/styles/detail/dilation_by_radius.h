// The integer-radius dilation shared by the soft masks (not part of the exported toolkit).
#pragma once

#include <vector>

namespace kestro::render_detail {

// Grows the mask by r in place. Up to radius 8 a soft disc: weight 1 within r, falling
// linearly to 0 at r + 1, each pixel the maximum of neighbour x weight over the plane; from
// radius 9 the chamfer expansion. Nothing for r <= 0 or an empty plane.
void dilate_layer_style_mask_by_radius(std::vector<float>& mask, int width, int height, int r);

}  // namespace kestro::render_detail
