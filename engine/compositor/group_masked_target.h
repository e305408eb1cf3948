// GroupMaskedTarget: a render-target wrapper that weights every write by the masks of the
// enclosing masked pass-through groups.
#pragma once

#include <optional>
#include <vector>

#include "color/adjustment_color.h"
#include "compositor/render_target_rgb8.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_mask_sampling.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Holds no pixels: every compositing write and adjustment is multiplied by the product of
// the group masks in force and forwarded where that product is above 0; samples and
// stores pass through unmasked. The inner target is not owned and outlives the wrapper.
template <typename Inner>
class GroupMaskedTarget {
 public:
  using InnerTarget = Inner;

  struct MaskEntry {
    const Layer* group = nullptr;
    // Where the group's raster mask is placed; empty keeps the mask's own bounds.
    std::optional<Rect> mask_bounds;
  };

  GroupMaskedTarget(Inner& inner_target, MaskEntry entry)
      : inner(&inner_target), masks{entry} {}

  // The product of the masks at (x, y); 0 as soon as it is not above 0.
  float mask_product(int x, int y) const {
    float m = 1.0f;
    for (const MaskEntry& entry : masks) {
      m *= entry.mask_bounds ? layer_mask_alpha_at(*entry.group, x, y, *entry.mask_bounds)
                             : layer_mask_alpha_at(*entry.group, x, y);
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

  CompositeSample sample_color(int x, int y) const { return inner->sample_color(x, y); }
  void store_color(int x, int y, RgbColor color, float alpha) {
    inner->store_color(x, y, color, alpha);
  }

  Inner* inner;
  std::vector<MaskEntry> masks;
};

}  // namespace render_detail
}  // namespace kestro
