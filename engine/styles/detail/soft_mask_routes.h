// The radii the soft-mask core derives from a size and a percentage, which also tell the
// renderers when a mask goes through the chamfer transform.
#pragma once

namespace kestro::render_detail {

struct SoftMaskRadii {
  int dilation = 0;  // D = lroundf(clamp_unit(percent / 100) x max(size, 0))
  int tent = 0;      // max(lroundf(size), 2) - D when lroundf(size) >= 1, else 0
};

SoftMaskRadii soft_mask_radii(float size, float percent);

// Dilations above this radius run on the chamfer transform instead of the soft disc.
inline constexpr int kLargestSoftDiscRadius = 8;

}  // namespace kestro::render_detail
