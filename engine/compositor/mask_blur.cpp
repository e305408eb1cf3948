// Box and tent blurs of float mask planes and the blur radii of layer styles.
#include "compositor/mask_blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "compositor/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

// Box blur
// ========

// Running single-precision sums: the sample leaving the window is subtracted and the one
// entering added, never recomputed, so that results follow one fixed summation order.
void box_blur_rows(const float* src, float* dst, std::size_t w, std::size_t h, std::int64_t r) {
  const auto width = static_cast<std::int64_t>(w);
  for (std::size_t y = 0; y < h; ++y) {
    const float* in = src + y * w;
    float* out = dst + y * w;
    float sum = 0.0f;
    int count = 0;
    for (std::int64_t k = 0; k <= std::min(r, width - 1); ++k) {
      sum += in[k];
      ++count;
    }
    for (std::int64_t x = 0; x < width; ++x) {
      out[x] = sum / static_cast<float>(std::max(count, 1));
      if (x - r >= 0) {
        sum -= in[x - r];
        --count;
      }
      if (x + r + 1 < width) {
        sum += in[x + r + 1];
        ++count;
      }
    }
  }
}

// The same along columns, kept row-major: one running sum per column, all columns stepping
// down together (each column sees exactly the operations of a column-by-column pass).
void box_blur_columns(const float* src, float* dst, std::size_t w, std::size_t h, std::int64_t r) {
  const auto height = static_cast<std::int64_t>(h);
  std::vector<float> sums(w, 0.0f);
  int count = 0;
  for (std::int64_t k = 0; k <= std::min(r, height - 1); ++k) {
    const float* row = src + static_cast<std::size_t>(k) * w;
    for (std::size_t x = 0; x < w; ++x) {
      sums[x] += row[x];
    }
    ++count;
  }
  for (std::int64_t y = 0; y < height; ++y) {
    float* out = dst + static_cast<std::size_t>(y) * w;
    const auto divisor = static_cast<float>(std::max(count, 1));
    for (std::size_t x = 0; x < w; ++x) {
      out[x] = sums[x] / divisor;
    }
    if (y - r >= 0) {
      const float* leaving = src + static_cast<std::size_t>(y - r) * w;
      for (std::size_t x = 0; x < w; ++x) {
        sums[x] -= leaving[x];
      }
      --count;
    }
    if (y + r + 1 < height) {
      const float* entering = src + static_cast<std::size_t>(y + r + 1) * w;
      for (std::size_t x = 0; x < w; ++x) {
        sums[x] += entering[x];
      }
      ++count;
    }
  }
}

bool holds(const std::vector<float>& plane, int w, int h) { return plane_fits(plane, w, h); }

// Tent blur
// =========

// out[j] = sum over |k - j| <= a - 1 of (a - |k - j|) v[k] / (a x a), from the prefix sums
// S[k + 1] = S[k] + v[k] and T[k + 1] = T[k] + k v[k] in double precision, so the cost per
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
      s_[c] = 0.0;
      t_[c] = 0.0;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const float* row = in + k * step;
      const double* s = s_.data() + k * lanes_;
      const double* t = t_.data() + k * lanes_;
      double* s_next = s_.data() + (k + 1) * lanes_;
      double* t_next = t_.data() + (k + 1) * lanes_;
      const auto dk = static_cast<double>(k);
      for (std::size_t c = 0; c < lanes; ++c) {
        const double v = row[c];
        s_next[c] = s[c] + v;
        t_next[c] = t[c] + dk * v;
      }
    }
    const auto da = static_cast<double>(a);
    const double divisor = da * da;
    const auto count = static_cast<std::int64_t>(n);
    for (std::int64_t j = 0; j < count; ++j) {
      const auto lo = static_cast<std::size_t>(std::max<std::int64_t>(j - a + 1, 0)) * lanes_;
      const auto hi = static_cast<std::size_t>(std::min<std::int64_t>(j + a, count)) * lanes_;
      const auto at = (static_cast<std::size_t>(j) + 1) * lanes_;
      const auto dj = static_cast<double>(j);
      float* row = out + static_cast<std::size_t>(j) * step;
      for (std::size_t c = 0; c < lanes; ++c) {
        const double left = (da - dj) * (s_[at + c] - s_[lo + c]) + (t_[at + c] - t_[lo + c]);
        const double right = (da + dj) * (s_[hi + c] - s_[at + c]) - (t_[hi + c] - t_[at + c]);
        row[c] = static_cast<float>((left + right) / divisor);
      }
    }
  }

 private:
  std::size_t lanes_;
  std::vector<double> s_;
  std::vector<double> t_;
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
