// Growing float mask planes outward: expansion by a float radius on the chamfer transform,
// and the flat-disc dilation built on a row maximum filter.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Every value v becomes max(v, clamp_unit((radius + 1) - distance / scale) x strength) with
// the chamfer distance and source strength of the pixel: full strength within radius,
// then a one-pixel ramp. Nothing when radius <= 0 or the plane is empty.
void expand_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, float radius,
                                      float scale);

// dst[x] = the largest sample of row `row` of src in [x - radius, x + radius], 0 when the
// window is empty. `queue` is the caller's scratch; dst must hold width values.
void max_filter_row(const std::vector<float>& src, std::vector<float>& dst, std::vector<int>& queue,
                    int width, int row, int radius);

// A new plane: the maximum over a flat disc of the given radius (rows |dy| <= radius with
// |dx| <= floor(sqrt(radius^2 - dy^2))), at least 0; a copy when radius < 1.
std::vector<float> dilate_mask(const std::vector<float>& mask, int width, int height, int radius);

}  // namespace render_detail
}  // namespace KESTRO_API
