// GroupMaskedTarget: a render-target wrapper that weights every write by the masks of the
// enclosing masked pass-through groups.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "color/adjustment_color.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_mask_sampling.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "render/render_target_rgb8.h"

namespace kestro KESTRO_API {
namespace render_detail {

// One group mask in force on a GroupMaskedTarget.
struct GroupMaskEntry {
  const Layer* group = nullptr;
  // Where the group's raster mask is placed; empty keeps the mask's own bounds.
  std::optional<Rect> mask_bounds;
  // The group's mask weights over `plane_rect`, built once for the area its children may
  // write (build_mask_coverage_plane, which gives layer_mask_alpha_at's values exactly);
  // elsewhere the masks are sampled per pixel.
  Rect plane_rect;
  std::vector<float> plane;

  float weight(int x, int y) const {
    const std::int64_t dx = std::int64_t{x} - plane_rect.x;
    const std::int64_t dy = std::int64_t{y} - plane_rect.y;
    if (dx >= 0 && dy >= 0 && dx < plane_rect.width && dy < plane_rect.height) {
      return plane[static_cast<std::size_t>(dy * plane_rect.width + dx)];
    }
    return mask_bounds ? layer_mask_alpha_at(*group, x, y, *mask_bounds)
                       : layer_mask_alpha_at(*group, x, y);
  }

  // Multiplies m[k] by weight(x + k, y) for `count` pixels, straight from the plane when
  // the row lies inside it.
  void multiply_row(int x, int y, int count, float* m) const {
    const std::int64_t dx = std::int64_t{x} - plane_rect.x;
    const std::int64_t dy = std::int64_t{y} - plane_rect.y;
    if (dx >= 0 && dy >= 0 && dy < plane_rect.height && dx + count <= plane_rect.width) {
      const float* w = plane.data() + static_cast<std::size_t>(dy * plane_rect.width + dx);
      for (int k = 0; k < count; ++k) m[k] *= w[k];
      return;
    }
    for (int k = 0; k < count; ++k) m[k] *= weight(x + k, y);
  }
};

// Holds no pixels: every compositing write and adjustment is multiplied by the product of
// the group masks in force and forwarded where that product is above 0; samples and
// stores pass through unmasked. The inner target is not owned and outlives the wrapper.
template <typename Inner>
class GroupMaskedTarget {
 public:
  using InnerTarget = Inner;

  using MaskEntry = GroupMaskEntry;

  GroupMaskedTarget(Inner& inner_target, MaskEntry entry) : inner(&inner_target) {
    masks.push_back(std::move(entry));
  }

  // The product of the masks at (x, y); 0 as soon as it is not above 0.
  float mask_product(int x, int y) const {
    float m = 1.0f;
    for (const MaskEntry& entry : masks) {
      m *= entry.weight(x, y);
      if (!(m > 0.0f)) return 0.0f;
    }
    return m;
  }

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) {
    const float a = mask_product(x, y) * alpha;
    if (a > 0.0f) inner->composite_color(x, y, color, a, mode);
  }

  void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                    float fill_opacity, float opacity, BlendMode mode) {
    const float c = mask_product(x, y) * coverage;
    if (c > 0.0f) inner->composite_special_fill_color(x, y, color, c, fill_opacity, opacity, mode);
  }

  void adjust_color(int x, int y, const AdjustmentLut& lut, float amount) {
    const float a = mask_product(x, y) * amount;
    if (a > 0.0f) inner->adjust_color(x, y, lut, a);
  }

  void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount) {
    const float a = mask_product(x, y) * amount;
    if (a > 0.0f) inner->adjust_color(x, y, settings, a);
  }

  void record_base_coverage(int x, int y, float alpha) {
    const float a = mask_product(x, y) * alpha;
    if (a > 0.0f) inner->record_base_coverage(x, y, a);
  }

  // Over a base target a row goes through whole, with the mask product of each pixel as
  // its last alpha factor: the same alphas, in the same order of products, as pixel by
  // pixel through composite_color.
  void composite_blended_row(int x, int y, const std::uint8_t* pixels, const float* coverage,
                             int count, unsigned short channels, float opacity, BlendMode mode,
                             const float* weights = nullptr) requires requires(Inner& target) {
    target.composite_blended_row(x, y, pixels, coverage, count, channels, opacity, mode, weights);
  }
  {
    if (count < 1) return;
    // mask_product of every pixel: the weights are finite and not negative, so a product
    // that reached 0 stays 0, and one that is not above 0 at the end is 0.
    row_weights_.assign(static_cast<std::size_t>(count), 1.0f);
    float* m = row_weights_.data();
    for (const MaskEntry& entry : masks) entry.multiply_row(x, y, count, m);
    for (int k = 0; k < count; ++k) {
      const float product = m[k] > 0.0f ? m[k] : 0.0f;
      m[k] = weights != nullptr ? weights[k] * product : product;
    }
    inner->composite_blended_row(x, y, pixels, coverage, count, channels, opacity, mode,
                                 row_weights_.data());
  }

  CompositeSample sample_color(int x, int y) const { return inner->sample_color(x, y); }
  void store_color(int x, int y, RgbColor color, float alpha) {
    inner->store_color(x, y, color, alpha);
  }
  bool blends_in_linear_light() const { return inner->blends_in_linear_light(); }

  Inner* inner;
  std::vector<MaskEntry> masks;

 private:
  std::vector<float> row_weights_;
};

}  // namespace render_detail
}  // namespace KESTRO_API
