// Sampling float mask planes between pixels and changing their resolution by an integer
// factor.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// The value at (x, y); 0 outside the plane.
float mask_sample_or_zero(const std::vector<float>& mask, int w, int h, int x, int y);

// Bilinear interpolation of the four samples around (x, y), samples outside counting as 0.
float bilinear_mask_sample(const std::vector<float>& mask, int w, int h, float x, float y);

// 2 for planes of at most 2,000,000 pixels and a positive size, else 1.
int layer_style_mask_supersample_scale(int w, int h, float size);

// A new (w x scale) x (h x scale) plane of bilinear samples at the pixel centres. Throws
// std::length_error when that size does not fit in memory addresses.
std::vector<float> supersampled_layer_style_mask(const std::vector<float>& mask, int w, int h,
                                                 int scale);

// dst (w x h, already sized) receives the clamped means of the scale x scale blocks of src
// ((w x scale) x (h x scale)); 0 everywhere for a scale below 1.
void downsample_layer_style_mask(const std::vector<float>& src, std::vector<float>& dst, int w,
                                 int h, int scale);

}  // namespace render_detail
}  // namespace KESTRO_API
