// Box and tent blurs of float mask planes and the blur radii of layer styles.
#include "styles/mask_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "styles/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

// Exact window sums
// =================
//
// A render strip computes the part of a mask it needs, so the same pixel is blurred in
// planes that start at different rows. Running or prefix sums in floating point would carry
// rounding from the plane's first row into every later sum, and the same document would come
// out differently on different numbers of workers. The blurs therefore sum in fixed point
// (32 fractional bits, far below what a mask value resolves), where every window sum is
// exact whatever the plane's extent; only the final division rounds.

constexpr double kFixedOne = 4294967296.0;  // 2^32
// Mask values are nominally 0..1; anything beyond +-16 is held there so that no sum of a
// plane's worth of samples can overflow.
constexpr double kFixedLimit = 16.0;

// v x 2^32 rounded half away from zero (exact for every float from 2^-33 up).
std::int64_t to_fixed(float v) {
  if (!(v == v)) {
    return 0;
  }
  const double scaled = std::clamp(static_cast<double>(v), -kFixedLimit, kFixedLimit) * kFixedOne;
  return static_cast<std::int64_t>(scaled + std::copysign(0.5, scaled));
}

// Box blur
// ========

// Sliding window sums: the sample leaving the window is subtracted, the one entering added.
void box_blur_rows(const float* src, float* dst, std::size_t w, std::size_t h, std::int64_t r) {
  const auto width = static_cast<std::int64_t>(w);
  std::vector<std::int64_t> fixed(w);
  for (std::size_t y = 0; y < h; ++y) {
    const float* in = src + y * w;
    float* out = dst + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      fixed[x] = to_fixed(in[x]);
    }
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::int64_t k = 0; k <= std::min(r, width - 1); ++k) {
      sum += fixed[static_cast<std::size_t>(k)];
      ++count;
    }
    for (std::int64_t x = 0; x < width; ++x) {
      out[x] = static_cast<float>(static_cast<double>(sum) /
                                  (static_cast<double>(std::max<std::int64_t>(count, 1)) * kFixedOne));
      if (x - r >= 0) {
        sum -= fixed[static_cast<std::size_t>(x - r)];
        --count;
      }
      if (x + r + 1 < width) {
        sum += fixed[static_cast<std::size_t>(x + r + 1)];
        ++count;
      }
    }
  }
}

// The same along columns, kept row-major: one window sum per column, all columns stepping
// down together.
void box_blur_columns(const float* src, float* dst, std::size_t w, std::size_t h, std::int64_t r) {
  const auto height = static_cast<std::int64_t>(h);
  std::vector<std::int64_t> sums(w, 0);
  const auto row_at = [&](std::int64_t row) { return src + static_cast<std::size_t>(row) * w; };
  std::int64_t count = 0;
  for (std::int64_t k = 0; k <= std::min(r, height - 1); ++k) {
    const float* in = row_at(k);
    for (std::size_t x = 0; x < w; ++x) {
      sums[x] += to_fixed(in[x]);
    }
    ++count;
  }
  for (std::int64_t y = 0; y < height; ++y) {
    float* out = dst + static_cast<std::size_t>(y) * w;
    const double divisor = static_cast<double>(std::max<std::int64_t>(count, 1)) * kFixedOne;
    for (std::size_t x = 0; x < w; ++x) {
      out[x] = static_cast<float>(static_cast<double>(sums[x]) / divisor);
    }
    if (y - r >= 0) {
      const float* leaving = row_at(y - r);
      for (std::size_t x = 0; x < w; ++x) {
        sums[x] -= to_fixed(leaving[x]);
      }
      --count;
    }
    if (y + r + 1 < height) {
      const float* entering = row_at(y + r + 1);
      for (std::size_t x = 0; x < w; ++x) {
        sums[x] += to_fixed(entering[x]);
      }
      ++count;
    }
  }
}

bool holds(const std::vector<float>& plane, int w, int h) { return plane_fits(plane, w, h); }

// Tent blur
// =========

// out[j] = sum over |k - j| <= a - 1 of (a - |k - j|) v[k] / (a x a), from the prefix sums
// S[k + 1] = S[k] + v[k] and T[k + 1] = T[k] + k v[k] (exact, in fixed point), so the cost per
// sample does not depend on a. Lines are filtered in bundles of `lanes` parallel lines whose
// samples lie next to each other in memory (one row's worth for the vertical pass), which
// keeps both passes reading row-major.
class TentLines {
 public:
  TentLines(std::size_t n, std::size_t lanes)
      : lanes_(lanes), s_((n + 1) * lanes), t_((n + 1) * lanes) {}

  // Lines of n samples; sample k of lane c is in[k * step + c], and out likewise.
  void filter(const float* in, float* out, std::size_t n, std::size_t step, std::size_t lanes,
              std::int64_t a) {
    for (std::size_t c = 0; c < lanes; ++c) {
      s_[c] = 0;
      t_[c] = 0;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const float* row = in + k * step;
      const std::int64_t* s = s_.data() + k * lanes_;
      const Wide* t = t_.data() + k * lanes_;
      std::int64_t* s_next = s_.data() + (k + 1) * lanes_;
      Wide* t_next = t_.data() + (k + 1) * lanes_;
      const auto wk = static_cast<std::int64_t>(k);
      for (std::size_t c = 0; c < lanes; ++c) {
        const std::int64_t v = to_fixed(row[c]);
        s_next[c] = s[c] + v;
        t_next[c] = t[c] + static_cast<Wide>(wk) * v;
      }
    }
    const double divisor = static_cast<double>(a) * static_cast<double>(a) * kFixedOne;
    // Every weighted sum is at most a^2 x 16 x 2^32, which fits 64 bits up to this radius.
    const bool narrow_sums = a < 8192;
    const auto count = static_cast<std::int64_t>(n);
    for (std::int64_t j = 0; j < count; ++j) {
      const auto lo = static_cast<std::size_t>(std::max<std::int64_t>(j - a + 1, 0)) * lanes_;
      const auto hi = static_cast<std::size_t>(std::min<std::int64_t>(j + a, count)) * lanes_;
      const auto at = (static_cast<std::size_t>(j) + 1) * lanes_;
      const Wide before = a - j;
      const Wide after = a + j;
      float* row = out + static_cast<std::size_t>(j) * step;
      for (std::size_t c = 0; c < lanes; ++c) {
        const Wide left = before * (s_[at + c] - s_[lo + c]) + (t_[at + c] - t_[lo + c]);
        const Wide right = after * (s_[hi + c] - s_[at + c]) - (t_[hi + c] - t_[at + c]);
        const Wide sum = left + right;
        const double exact = narrow_sums ? static_cast<double>(static_cast<std::int64_t>(sum))
                                         : static_cast<double>(sum);
        row[c] = static_cast<float>(exact / divisor);
      }
    }
  }

 private:
  // k x v needs more than 64 bits for long lines.
  using Wide = __int128;

  std::size_t lanes_;
  std::vector<std::int64_t> s_;
  std::vector<Wide> t_;
};

constexpr std::size_t kTentLanes = 64;

}  // namespace

void box_blur_mask_into(const std::vector<float>& src, std::vector<float>& scratch,
                        std::vector<float>& dst, int w, int h, int radius) {
  if (!holds(src, w, h) || !holds(scratch, w, h) || !holds(dst, w, h)) {
    return;
  }
  // A window wider than the plane covers all of it, so larger radii act alike.
  const std::int64_t r = std::clamp<std::int64_t>(radius, 0, std::max(w, h));
  const auto uw = static_cast<std::size_t>(w);
  const auto uh = static_cast<std::size_t>(h);
  box_blur_rows(src.data(), scratch.data(), uw, uh, r);
  box_blur_columns(scratch.data(), dst.data(), uw, uh, r);
}

void blur_mask_in_place(std::vector<float>& mask, int w, int h, int radius, int passes) {
  if (radius < 1 || passes < 1 || mask.empty() || !plane_fits(mask, w, h)) {
    return;
  }
  std::vector<float> scratch(mask.size(), 0.0f);
  std::vector<float> output(mask.size(), 0.0f);
  for (int pass = 0; pass < passes; ++pass) {
    box_blur_mask_into(mask, scratch, output, w, h, radius);
    std::swap(mask, output);
  }
}

int layer_style_falloff_radius(float size) { return ceil_radius(size); }

void blur_layer_style_mask_in_place(std::vector<float>& mask, int w, int h, float size) {
  const int total = layer_style_falloff_radius(size);
  if (total == 0 || mask.empty() || !plane_fits(mask, w, h)) {
    return;
  }
  const int passes = std::min(total, 3);
  const int base = total / passes;
  const int extra = total % passes;
  std::vector<float> scratch(mask.size(), 0.0f);
  std::vector<float> output(mask.size(), 0.0f);
  for (int pass = 0; pass < passes; ++pass) {
    box_blur_mask_into(mask, scratch, output, w, h, pass < extra ? base + 1 : base);
    std::swap(mask, output);
  }
}

void blur_satin_tent_mask_in_place(std::vector<float>& mask, int w, int h, float radius) {
  if (w < 1 || h < 1 || !(radius > 0.0f) || mask.empty() || !plane_fits(mask, w, h)) {
    return;
  }
  const std::int64_t a = satin_tent_peak(radius);
  const auto uw = static_cast<std::size_t>(w);
  const auto uh = static_cast<std::size_t>(h);
  std::vector<float> across(mask.size(), 0.0f);
  std::vector<float> down(mask.size(), 0.0f);
  {
    TentLines rows(uw, 1);
    for (std::size_t y = 0; y < uh; ++y) {
      rows.filter(mask.data() + y * uw, across.data() + y * uw, uw, 1, 1, a);
    }
  }
  TentLines columns(uh, kTentLanes);
  for (std::size_t x = 0; x < uw; x += kTentLanes) {
    const std::size_t lanes = std::min(kTentLanes, uw - x);
    columns.filter(across.data() + x, down.data() + x, uh, uw, lanes, a);
  }
  mask.swap(down);
}

int satin_tent_peak(float radius) {
  if (!(radius > 0.0f)) {
    return 0;
  }
  return std::max(round_radius(radius), 2);
}

int interior_style_blur_radius(float size) { return std::max(0, round_radius(size * 0.5f)); }

}  // namespace kestro::render_detail
