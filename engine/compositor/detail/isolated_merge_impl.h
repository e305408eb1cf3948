// The isolated target's merges into another target: a whole clipping run in its base's
// blend mode, or a group's children as the group's content.
#pragma once

#include <optional>
#include <vector>

#include "color/blend_if_factors.h"
#include "color/clamp.h"
#include "color/dissolve.h"
#include "compositor/detail/content_pass_impl.h"
#include "compositor/layer_bounds_override.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "render/composite_snapshot.h"
#include "render/isolated_clip_group_target.h"

namespace kestro::render_detail {

// Writes row `y` of `source` into `target` with per-pixel source alphas `weights` (0 or
// less skips the pixel): by whole rows on a base target, pixel by pixel through a wrapper.
template <typename Target>
void merge_weighted_row(Target& target, const IsolatedClipGroupTarget& source, int y,
                        const float* weights, BlendMode mode) {
  // Rows are packed to the width of the bounds, so `y` is in the target's coordinates and must lie
  // inside them. With bounds.y = 10 and a width of 4, row 12 starts at pixel 8, which is byte 24
  // of rgb.
  const std::size_t first =
      static_cast<std::size_t>(y - source.bounds.y) * static_cast<std::size_t>(source.bounds.width);
  const std::uint8_t* rgb = source.rgb.data() + first * 3;
  if constexpr (has_row_operation<Target>()) {
    target.composite_blended_row(source.bounds.x, y, rgb, weights, source.bounds.width, 3, 1.0f,
                                 mode);
  } else {
    for (int k = 0; k < source.bounds.width; ++k) {
      // The negated test also skips a NaN weight, which `weights[k] <= 0.0f` would let through.
      if (!(weights[k] > 0.0f)) continue;
      const std::uint8_t* d = rgb + static_cast<std::size_t>(k) * 3;
      target.composite_color(source.bounds.x + k, y, {d[0], d[1], d[2]}, weights[k], mode);
    }
  }
}

// Uses the alpha plane alone as the weights, so opacity, masks and Blend If must already be in it;
// merge_layer_into applies them itself.
template <typename Target>
void IsolatedClipGroupTarget::merge_into(Target& target, BlendMode mode) const {
  if (alpha.empty()) return;
  const auto width = static_cast<std::size_t>(bounds.width);
  std::vector<float> weights;
  for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
    const float* row_alpha = alpha.data() + static_cast<std::size_t>(y - bounds.y) * width;
    if (mode != BlendMode::dissolve) {
      merge_weighted_row(target, *this, y, row_alpha, mode);
      continue;
    }
    // Dissolve: each pixel opaque or not at all.
    weights.assign(width, 0.0f);
    // Pixels that fail the test are not written, so without the clearing above they would keep a 1
    // from the previous row.
    for (std::size_t k = 0; k < width; ++k) {
      if (row_alpha[k] > 0.0f && dissolve_coverage(bounds.x + static_cast<int>(k), y, row_alpha[k],
                                                   DissolveField::layer_content) > 0.0f) {
        weights[k] = 1.0f;
      }
    }
    // The weights already hold the choice of pixels, so the chosen ones are merged as normal at
    // full weight.
    merge_weighted_row(target, *this, y, weights.data(), BlendMode::normal);
  }
}

template <typename Target>
void IsolatedClipGroupTarget::merge_layer_into(Target& target, const Layer& layer,
                                               const LayerBlendIf& blend_if,
                                               const CompositeSnapshot* underlying_snapshot,
                                               std::optional<Rect> mask_rect) const {
  if (alpha.empty()) return;
  // A pass-through group gets here when its Blend If has to be rendered: its children are isolated
  // by then, so it merges as normal.
  const BlendMode layer_mode =
      layer.blend_mode() == BlendMode::passThrough ? BlendMode::normal : layer.blend_mode();
  const bool dissolve = layer_mode == BlendMode::dissolve;
  const bool underlying = blend_if_has_underlying_ranges(blend_if);
  const bool source_ranges = !blend_if_is_identity(blend_if);
  const bool masked =
      (layer.mask() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);
  const float opacity = layer.opacity();
  const auto width = static_cast<std::size_t>(bounds.width);
  std::vector<float> weights(width);
  for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
    const std::size_t first = static_cast<std::size_t>(y - bounds.y) * width;
    for (std::size_t k = 0; k < width; ++k) {
      const int x = bounds.x + static_cast<int>(k);
      float m = 1.0f;
      if (masked) {
        m = mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect)
                      : layer_mask_alpha_at(layer, x, y);
      }
      float v = alpha[first + k] * opacity * m;
      // The buffer is shared by all rows, so the weight is zeroed before either early exit below
      // can leave an old value in it.
      weights[k] = 0.0f;
      if (!(v > 0.0f)) continue;
      const std::uint8_t* d = rgb.data() + (first + k) * 3;
      if (source_ranges) {
        v = v *
            (static_cast<float>(blend_if_source_alpha_byte(blend_if, {d[0], d[1], d[2]})) / 255.0f);
      }
      if (underlying) {
        // A missing backdrop reads as transparent, which leaves the factor at 1.
        const CompositeSample s = underlying_snapshot != nullptr
                                      ? underlying_snapshot->sample_at(x, y)
                                      : CompositeSample{};
        const float u = clamp_unit(s.alpha);
        // The underlying factor counts only as far as the backdrop covers the pixel. A byte of 51
        // (0.2) over a backdrop alpha of 0.5 gives 0.5 + 0.2 x 0.5 = 0.6.
        v = v * ((1.0f - u) +
                 static_cast<float>(blend_if_underlying_alpha_byte(blend_if, {s.r, s.g, s.b})) /
                     255.0f * u);
      }
      if (!(v > 0.0f)) continue;
      // Dissolve comes last so that it decides on the final weight, with opacity, mask and Blend
      // If included.
      weights[k] = dissolve ? dissolve_coverage(x, y, v, DissolveField::layer_content) : v;
    }
    merge_weighted_row(target, *this, y, weights.data(), dissolve ? BlendMode::normal : layer_mode);
  }
}

}  // namespace kestro::render_detail
