// Outer glows: the softer and precise masks, the exterior knock-out and the per-pixel alpha.
#include "styles/outer_glow.h"

#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "model/visible_alpha_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/exterior_paint.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/mask_blur.h"
#include "styles/mask_falloff.h"
#include "styles/soft_mask.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

// Works in two planes: a glow mask grown from the layer's alpha over mask_rect, and the ungrown
// alpha over the smaller work rect. The first gives the halo's strength, the second cuts the
// layer's own shape out of it in the final per-pixel product.
std::optional<EffectPaint> plan_outer_glow(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                                           Rect bounds, const LayerOuterGlow& record,
                                           std::optional<Rect> mask_placement,
                                           StyleMaskProvider* provider, unsigned index) {
  const float opacity = effect_opacity(record.opacity);
  const float size = effect_size(record.size);
  // The negated comparisons also turn away an opacity or size that is not a number.
  if (!record.enabled || !(opacity > 0.0f) || !(size > 0.0f)) {
    return std::nullopt;
  }
  const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, bounds);
  if (!visible) {
    return std::nullopt;
  }
  const int radius = layer_style_falloff_radius(size);
  // Grown from the visible pixels rather than from bounds, so transparent margins of the layer do
  // not enlarge the glow's box.
  const Rect full = outset_rect(*visible, radius + 2);
  const Rect work = intersect_rect(clip, full);
  if (work.empty()) {
    return std::nullopt;
  }
  const bool softer = record.technique == 0;
  // The softer technique gets one more pixel of margin around work than the precise one.
  const Rect clipped = clipped_mask_bounds(full, work, softer ? radius + 2 : radius + 1);

  const float spread = effect_percent(record.spread);
  const float range = effect_percent(record.range);
  const auto source = [&](Rect m) {
    return layer_alpha_mask(pixels, layer, bounds, m, 0, 0, mask_placement);
  };
  // The softer branch edits the plane in place; the precise one builds a new plane and replaces
  // the old, so callers must not keep pointers into it.
  const auto finish = [&](std::vector<float>& plane, Rect m) {
    if (softer) {
      prepare_outer_glow_softer_mask(plane, m.width, m.height, size, spread, range);
    } else {
      plane = distance_falloff_mask(plane, m.width, m.height, size, spread);
    }
  };
  // True for every precise glow, and for a softer one only when its dilation radius exceeds
  // kLargestSoftDiscRadius; the radii are not computed for a precise glow.
  const bool reads_blobs =
      !softer || soft_mask_radii(size, spread).dilation > kLargestSoftDiscRadius;
  const auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::outer_glow, index, full, full, clipped, bounds,
      mask_placement, whole_blob_mask_maker(full, reads_blobs, false, source, finish));

  // Sampled over work, not mask_rect, so that knockout[i] shares its index with the painted pixel.
  const std::vector<float> knockout =
      layer_alpha_mask(pixels, layer, bounds, work, 0, 0, mask_placement);
  const float fill_times_opacity = knockout_fill_times_opacity(layer);
  const bool hide = layer_masks_hide_effects(layer);
  return exterior_paint(record, DissolveField::outer_glow, work, entry->mask, mask_rect,
                        [&](float m, int x, int y, std::size_t i) {
                          // For example, m = 0.5 with a knock-out factor of 1, opacity 0.8 and
                          // layer opacity 0.5 gives 0.2. The layer's masks scale the result only
                          // when they are set to hide effects.
                          float a = m * exterior_knockout_factor(fill_times_opacity, knockout[i]);
                          a = a * opacity;
                          a = layer.opacity() * a;
                          if (hide) {
                            a = a * layer_mask_alpha_for_effect(layer, x, y, mask_placement);
                          }
                          return a;
                        });
}

}  // namespace kestro::render_detail
