// Adjustment layers: the colours already in the target changed through the adjustment's
// lookup table or colour function, weighted by the layer's masks, opacity, fill and
// Blend If.
#pragma once

#include <optional>
#include <vector>

#include "color/adjustment_color.h"
#include "color/adjustment_layer_metadata.h"
#include "color/blend_if_factors.h"
#include "color/clamp.h"
#include "color/dissolve.h"
#include "compositor/layer_compositing.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "render/mask_coverage_plane.h"
#include "render/scratch_planes.h"

namespace kestro::render_detail {

// Recolours what the target already holds, so it has to run after the layers beneath have been
// composited. Cheap exits come first, then a channel restriction re-enters the function once
// through a wrapping target. The settings, bounds and masks then give each pixel an amount, which
// goes to the target by whole rows when a table and plain weights suffice, and otherwise pixel by
// pixel with Blend If and dissolve worked in.
template <typename Target>
void composite_adjustment_layer(Target& target, const Layer& layer, Rect clip,
                                const LayerOverrideList* overrides, bool restriction_applied) {
  if (!layer_visible_for_render(layer, overrides)) return;
  if (!(layer.opacity() > 0.0f)) return;
  const std::uint8_t restriction = restriction_byte(layer);
  if (restriction == 7) return;
  if (restriction != 0 && !restriction_applied) {
    // The inner call passes true for restriction_applied, which keeps it from wrapping the target
    // again without end.
    with_channel_restriction(target, restriction, [&](auto& t) {
      composite_adjustment_layer(t, layer, clip, overrides, true);
    });
    return;
  }

  const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
  if (!settings || !adjustment_has_effect(*settings)) return;
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  const Rect bounds = entry != nullptr ? entry->bounds : layer.bounds();
  // Empty bounds mean the adjustment reaches the whole clip; other bounds confine it to their
  // overlap with the clip.
  const Rect area = bounds.empty() ? clip : intersect_rect(clip, bounds);
  if (area.empty()) return;
  const std::optional<Rect> mask_rect =
      entry != nullptr ? entry->mask_bounds : std::optional<Rect>();
  const AdjustmentLut lut = build_adjustment_lut(*settings);
  const bool has_blend_if = layer_has_rendered_blend_if(layer);
  const LayerBlendIf blend_if = has_blend_if ? layer.blend_if() : LayerBlendIf{};
  const bool dissolve = layer.blend_mode() == BlendMode::dissolve;
  const float opacity = layer.opacity();
  const float fill = layer.kind() == LayerKind::group ? 1.0f : layer.fill_opacity();
  // Without masks the mask weight is exactly 1; sampling it per pixel would change nothing.
  const bool masked =
      (layer.mask() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);

  // A base target adjusts whole rows through the table when every pixel's amount is its
  // mask weight x opacity x fill: the same amounts, from the mask plane, which equals the
  // per-pixel mask samples.
  if constexpr (requires(Target & t) { t.adjust_row(0, 0, 0, lut, nullptr); }) {
    // Blend If needs the colour under each pixel and dissolve needs its position, so either one
    // forces the per-pixel loop, as does an adjustment without a valid table.
    if (lut.valid && !has_blend_if && !dissolve) {
      const ScratchPlane<float> plane(
          masked ? build_mask_coverage_plane(layer, area, mask_rect) : std::vector<float>());
      std::vector<float> amounts(static_cast<std::size_t>(area.width));
      for (int y = area.y; y < area.y + area.height; ++y) {
        const float* m = masked ? plane->data() + static_cast<std::size_t>(y - area.y) *
                                                     static_cast<std::size_t>(area.width)
                                : nullptr;
        for (int k = 0; k < area.width; ++k) {
          // One row of amounts is refilled for every y. Mask 0.5, opacity 0.8 and fill 0.5 give
          // 0.2.
          amounts[static_cast<std::size_t>(k)] = (m != nullptr ? m[k] : 1.0f) * opacity * fill;
        }
        target.adjust_row(area.x, y, area.width, lut, amounts.data());
      }
      // Falling through to the loop below would adjust the same pixels a second time.
      return;
    }
  }

  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      float m = 1.0f;
      if (masked) {
        m = mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect)
                      : layer_mask_alpha_at(layer, x, y);
      }
      float strength = m * opacity * fill;
      if (!(strength > 0.0f)) continue;
      if (has_blend_if) {
        const CompositeSample c = target.sample_color(x, y);
        RgbColor adjusted{};
        if (lut.valid) {
          adjusted = {lut.table[0][c.r], lut.table[1][c.g], lut.table[2][c.b]};
        } else {
          adjusted = apply_adjustment_to_color({c.r, c.g, c.b}, *settings);
        }
        // The source ranges judge the adjusted colour, while the underlying ranges judge the
        // colour still in the target.
        const float s = static_cast<float>(blend_if_source_alpha_byte(blend_if, adjusted)) / 255.0f;
        const float under =
            static_cast<float>(blend_if_underlying_alpha_byte(blend_if, {c.r, c.g, c.b})) / 255.0f;
        const float w = clamp_unit(c.alpha);
        // The underlying factor counts only as far as the backdrop is opaque: with under 0.5 and w
        // 0.25 it is 0.125 + 0.75 = 0.875, and over full transparency it is 1.
        strength = strength * ((under * w + (1.0f - w)) * s);
        if (!(strength > 0.0f)) continue;
      }
      float amount = strength;
      if (dissolve) {
        // Dissolve comes last, so its coverage is drawn from a strength that masks and Blend If
        // have already lowered.
        amount = dissolve_coverage(x, y, strength, DissolveField::layer_content);
        if (!(amount > 0.0f)) continue;
      }
      if (lut.valid) {
        target.adjust_color(x, y, lut, amount);
      } else {
        target.adjust_color(x, y, *settings, amount);
      }
    }
  }
}

}  // namespace kestro::render_detail
