// Point and bilinear samples of mask planes, supersampling and block-mean downsampling.
#include "styles/mask_resampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "color/clamp.h"
#include "styles/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

// Coordinates this far out lie outside every plane; checking first keeps floor() within int.
constexpr float kFarOutside = 1e9f;

}  // namespace

// Everything outside the plane reads as 0. The second check covers a vector that holds fewer than
// w x h values.
float mask_sample_or_zero(const std::vector<float>& mask, int w, int h, int x, int y) {
  if (x < 0 || y < 0 || x >= w || y >= h) {
    return 0.0f;
  }
  const std::size_t index =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  return index < mask.size() ? mask[index] : 0.0f;
}

// Blends four neighbours, and those outside the plane count as 0. At x = -0.5 floor gives -1 and
// fx = 0.5, so half of column 0 remains; truncating to 0 would give a negative fraction.
float bilinear_mask_sample(const std::vector<float>& mask, int w, int h, float x, float y) {
  // Written as negated comparisons so that not-a-number is rejected too, before the conversion to
  // int.
  if (!(std::fabs(x) < kFarOutside) || !(std::fabs(y) < kFarOutside)) {
    return 0.0f;
  }
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const auto x0 = static_cast<int>(fx0);
  const auto y0 = static_cast<int>(fy0);
  const float s00 = mask_sample_or_zero(mask, w, h, x0, y0);
  const float s10 = mask_sample_or_zero(mask, w, h, x0 + 1, y0);
  const float s01 = mask_sample_or_zero(mask, w, h, x0, y0 + 1);
  const float s11 = mask_sample_or_zero(mask, w, h, x0 + 1, y0 + 1);
  const float fx = x - fx0;
  const float fy = y - fy0;
  const float top = s00 * (1.0f - fx) + s10 * fx;
  const float bottom = s01 * (1.0f - fx) + s11 * fx;
  return bottom * fy + (1.0f - fy) * top;
}

// The area limit is inclusive: 2000 x 1000 still gives 2, while 1415 x 1415 = 2002225 gives 1. The
// product is taken in 64 bits because it can exceed int.
int layer_style_mask_supersample_scale(int w, int h, float size) {
  if (w > 0 && h > 0 && size > 0.0f &&
      static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h) <= 2000000) {
    return 2;
  }
  return 1;
}

// Samples at pixel centres: with scale 2, outputs 0 and 1 map to source positions -0.25 and 0.25.
// Because outside samples are 0, a plane of ones gets 0.75 along its edges and 0.5625 in its
// corners.
std::vector<float> supersampled_layer_style_mask(const std::vector<float>& mask, int w, int h,
                                                 int scale) {
  const std::int64_t big_w = std::int64_t{w} * scale;
  const std::int64_t big_h = std::int64_t{h} * scale;
  if (big_w <= 0 || big_h <= 0) {
    return {};
  }
  // Each side must fit an int, as plane sizes are passed as int elsewhere.
  if (big_w > std::numeric_limits<int>::max() || big_h > std::numeric_limits<int>::max()) {
    throw std::length_error("supersampled mask plane is too large");
  }
  std::vector<float> out(static_cast<std::size_t>(big_w) * static_cast<std::size_t>(big_h), 0.0f);
  const auto s = static_cast<float>(scale);
  for (std::int64_t y = 0; y < big_h; ++y) {
    const float sy = (static_cast<float>(y) + 0.5f) / s - 0.5f;
    for (std::int64_t x = 0; x < big_w; ++x) {
      const float sx = (static_cast<float>(x) + 0.5f) / s - 0.5f;
      out[static_cast<std::size_t>(y * big_w + x)] = bilinear_mask_sample(mask, w, h, sx, sy);
    }
  }
  return out;
}

// Each output is the mean of a scale x scale block, so src must be laid out with rows of w x scale
// values. A dst or src of unsuitable size leaves dst as it was.
void downsample_layer_style_mask(const std::vector<float>& src, std::vector<float>& dst, int w,
                                 int h, int scale) {
  if (w < 1 || h < 1 || !plane_fits(dst, w, h)) {
    return;
  }
  const auto uw = static_cast<std::size_t>(w);
  const auto uh = static_cast<std::size_t>(h);
  // Handled before the cast below, which would turn a negative scale into a huge unsigned value.
  if (scale < 1) {
    std::fill(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(uw * uh), 0.0f);
    return;
  }
  const auto s = static_cast<std::size_t>(scale);
  // Each side stays below 2^62, but their product may not fit 64 bits, and a wrapped value could
  // let a short src pass.
  const unsigned __int128 needed = static_cast<unsigned __int128>(uw * s) * (uh * s);
  if (src.size() < needed) {
    return;
  }
  const std::size_t src_width = uw * s;
  const auto area = static_cast<float>(s * s);
  for (std::size_t y = 0; y < uh; ++y) {
    for (std::size_t x = 0; x < uw; ++x) {
      float sum = 0.0f;
      for (std::size_t j = 0; j < s; ++j) {
        const float* row = src.data() + (y * s + j) * src_width + x * s;
        for (std::size_t i = 0; i < s; ++i) {
          sum += row[i];
        }
      }
      // For scale 2, a block of 1, 1, 0, 0 gives 2 / 4 = 0.5.
      dst[y * uw + x] = clamp_unit(sum / area);
    }
  }
}

}  // namespace kestro::render_detail
