// Drop shadows: the moved (or swept) layer alpha, its soft mask, the exterior knock-out and
// the per-pixel alpha handed to composite_effect_color.
#include "styles/drop_shadow.h"

#include <algorithm>
#include <cstdlib>

#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "model/visible_alpha_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/exterior_paint.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/mask_blur.h"
#include "styles/mask_sweep.h"
#include "styles/soft_mask.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

// Plans one shadow as an EffectPaint without touching a target, which paint_planned can draw
// later. Cheap exits come first, then the shadow's rect is cut to the clip to give the work rect.
// The mask is built over a wider rect, because blur and sweep draw on pixels outside the work
// rect. Opacity, layer masks and the knock-out are applied per pixel afterwards, so the mask
// itself holds none of these factors.
std::optional<EffectPaint> plan_drop_shadow(const Layer& layer, const PixelBuffer& pixels,
                                            Rect clip, Rect bounds, const LayerDropShadow& record,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index) {
  const float opacity = effect_opacity(record.opacity);
  // effect_opacity turns not-a-number into 0 but lets negatives through, so this test stops both.
  if (!record.enabled || !(opacity > 0.0f)) {
    return std::nullopt;
  }
  const float size = effect_size(record.size);
  const float spread = effect_percent(record.spread);
  const EffectOffset offset = effect_offset(record.angle, effect_distance(record.distance));
  const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, bounds);
  if (!visible) {
    return std::nullopt;
  }
  const int radius = layer_style_falloff_radius(size);
  // A sweep with a zero offset has no direction to run in and is drawn as a plain shadow.
  const bool sweep = record.sweep && (offset.dx != 0 || offset.dy != 0);
  Rect shadow = moved_rect(*visible, offset.dx, offset.dy);
  if (sweep) {
    shadow = unite_rect(*visible, shadow);
  }
  const int margin = radius + 2;
  const Rect full = outset_rect(shadow, margin);
  const Rect work = intersect_rect(clip, full);
  if (work.empty()) {
    return std::nullopt;
  }
  // A swept pixel can stem from a layer pixel a whole offset away: offsets of -30 and 40 give a
  // reach of 40.
  const int reach = sweep ? std::max(std::abs(offset.dx), std::abs(offset.dy)) : 0;
  Rect clipped = clipped_mask_bounds(full, work, reach + margin);
  if (sweep) {
    clipped = intersect_rect(clipped,
                             unite_rect(outset_rect(work, margin), outset_rect(*visible, margin)));
  }

  const float fade = effect_percent(record.sweep_fade);
  const auto source = [&](Rect m) {
    if (sweep) {
      std::vector<float> plane = layer_alpha_mask(pixels, layer, bounds, m, 0, 0, mask_placement);
      sweep_layer_style_mask_in_place(plane, m.width, m.height, offset.dx, offset.dy, fade);
      return plane;
    }
    // The offset is negated because each mask pixel looks back to its source: with dx 5, the
    // shadow at x 12 comes from the layer at x 7.
    return layer_alpha_mask(pixels, layer, bounds, m, -offset.dx, -offset.dy, mask_placement);
  };
  const auto finish = [&](std::vector<float>& plane, Rect m) {
    prepare_layer_style_soft_mask(plane, m.width, m.height, size, spread);
  };
  const bool reads_blobs = soft_mask_radii(size, spread).dilation > kLargestSoftDiscRadius;
  // mask_rect is either clipped or full, depending on the provider, so the mask must be indexed
  // through it and not through work.
  const auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::drop_shadow, index, full, full, clipped, bounds,
      mask_placement, whole_blob_mask_maker(full, reads_blobs, false, source, finish));

  std::vector<float> knockout;
  if (record.layer_conceals) {
    knockout = layer_alpha_mask(pixels, layer, bounds, work, 0, 0, mask_placement);
  }
  const float fill_times_opacity = knockout_fill_times_opacity(layer);
  const bool hide = layer_masks_hide_effects(layer);
  return exterior_paint(
      record, DissolveField::drop_shadow, work, entry->mask, mask_rect,
      [&](float m, int x, int y, std::size_t i) {
        float a = m * opacity;
        a = a * layer.opacity();
        if (hide) {
          a = a * layer_mask_alpha_for_effect(layer, x, y, mask_placement);
        }
        if (!knockout.empty()) {
          // With a product of 1, layer alpha 0.5 gives 0.5 / 0.5 = 1 and alpha 1 gives 0; with a
          // product of 0, alpha 0.5 gives 0.5.
          a = a * exterior_knockout_factor(fill_times_opacity, knockout[i]);
        }
        return a;
      });
}

}  // namespace kestro::render_detail
