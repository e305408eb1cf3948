// Inner shadows: the clamped offset, the inverted soft mask and the interior painting rule.
#include "styles/inner_shadow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/interior_paint.h"
#include "styles/detail/mask_plane.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/soft_mask.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

namespace {

// The offset is held within the layer's extent plus the blur, beyond which the moved alpha
// no longer meets the layer and the mask is the same.
int held_offset(int offset, int extent, int size) {
  // The sum is taken in 64 bits so that a large extent and size cannot overflow. With extent 100
  // and size 10 the limit is 112, and an offset of 5000 becomes 112. A clamped value is no larger
  // in magnitude than the offset, so it fits an int again.
  const std::int64_t limit = std::int64_t{extent} + size + 2;
  return static_cast<int>(std::clamp<std::int64_t>(offset, -limit, limit));
}

}  // namespace

std::optional<EffectPaint> plan_inner_shadow(const Layer& layer, const PixelBuffer& pixels,
                                             Rect clip, Rect bounds, const LayerInnerShadow& record,
                                             std::optional<Rect> mask_placement,
                                             StyleMaskProvider* provider, unsigned index,
                                             const StrokeKnockoutPlane* knockout) {
  const float opacity = effect_opacity(record.opacity);
  if (!record.enabled || !(opacity > 0.0f)) {
    return std::nullopt;
  }
  const Rect work = intersect_rect(clip, bounds);
  if (work.empty()) {
    return std::nullopt;
  }
  const float size = effect_size(record.size);
  const float choke = effect_percent(record.choke);
  const int rounded_size = round_radius(non_negative(size));
  const EffectOffset raw = effect_offset(record.angle, effect_distance(record.distance));
  // The offsets are held before the margin is derived from them, otherwise a far distance would
  // enlarge the mask without changing the result.
  const int dx = held_offset(raw.dx, bounds.width, rounded_size);
  const int dy = held_offset(raw.dy, bounds.height, rounded_size);
  // One margin serves all four sides, so the larger shift counts: size 10 with offsets 30 and -40
  // gives 10 + 40 + 2 = 52.
  const int margin = rounded_size + std::max(std::abs(dx), std::abs(dy)) + 2;
  const Rect full = outset_rect(bounds, margin);
  const Rect clipped = clipped_mask_bounds(full, work, margin);

  const auto source = [&](Rect m) {
    // The offset is negated because moving the alpha by dx means that a pixel reads dx to its
    // other side: for dx = 5, x = 20 takes the alpha from x = 15.
    return layer_alpha_mask(pixels, layer, bounds, m, -dx, -dy, mask_placement);
  };
  const auto finish = [&](std::vector<float>& plane, Rect m) {
    prepare_photoshop_interior_soft_mask(plane, m.width, m.height, size, choke);
  };
  const bool reads_blobs = soft_mask_radii(size, choke).dilation > kLargestSoftDiscRadius;
  const auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::inner_shadow, index, full, bounds, clipped, bounds,
      mask_placement, whole_blob_mask_maker(full, reads_blobs, true, source, finish));

  EffectPaint paint = record_paint(record, work, DissolveField::inner_shadow);
  // Only the mask carries the offset. The layer's alpha is sampled here without a shift, which
  // keeps the shadow inside the unmoved shape.
  fill_interior_alphas(paint, layer, pixels, bounds, mask_placement, *entry, mask_rect, opacity,
                       knockout);
  return paint;
}

}  // namespace kestro::render_detail
