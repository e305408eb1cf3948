// Inner glows: the four mask routes (softer, precise edge, precise centre with and without
// choke) and the interior painting rule.
#include "styles/inner_glow.h"

#include <cmath>

#include "color/clamp.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/interior_paint.h"
#include "styles/detail/mask_plane.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/mask_blur.h"
#include "styles/soft_mask.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

int inner_glow_mask_margin(const LayerInnerGlow& record) {
  const float size = effect_size(record.size);
  const float s = non_negative(size);
  if (record.technique == 0) {
    return round_radius(s) + 2;
  }
  // The choke splits the size between growth and blur: size 20 at choke 25 gives c = 0.25, so 15
  // goes to the blur and 5 to the growth.
  const float c = clamp_unit(effect_percent(record.choke) / 100.0f);
  const int blur = interior_style_blur_radius((1.0f - c) * size);
  return c > 0.0f ? 3 * blur + ceil_radius(c * s) + 2 : 3 * blur + 1;
}

std::optional<EffectPaint> plan_inner_glow(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                                           Rect bounds, const LayerInnerGlow& record,
                                           std::optional<Rect> mask_placement,
                                           StyleMaskProvider* provider, unsigned index,
                                           const StrokeKnockoutPlane* knockout) {
  const float opacity = effect_opacity(record.opacity);
  const float size = effect_size(record.size);
  const bool centre = record.source == 0;
  if (!record.enabled || !(opacity > 0.0f) || (!(size > 0.0f) && !centre)) {
    return std::nullopt;
  }
  const Rect work = intersect_rect(clip, bounds);
  if (work.empty()) {
    return std::nullopt;
  }
  const bool softer = record.technique == 0;
  const float choke = effect_percent(record.choke);
  const float range = effect_percent(record.range);
  const float c = clamp_unit(choke / 100.0f);
  // The same formula as in inner_glow_mask_margin; the two must change together, or the blur would
  // reach past the margin taken around the work rect.
  const int blur = interior_style_blur_radius((1.0f - c) * size);
  const int margin = inner_glow_mask_margin(record);
  const Rect full = outset_rect(bounds, margin);
  const Rect clipped = clipped_mask_bounds(full, work, margin);

  // Both lambdas capture locals by reference, so the mask maker built from them must not be used
  // after this function returns. They take the rect as a parameter because the mask may be made
  // over a different rect than the work rect.
  const auto source = [&](Rect m) {
    return layer_alpha_mask(pixels, layer, bounds, m, 0, 0, mask_placement);
  };
  const auto finish = [&](std::vector<float>& plane, Rect m) {
    if (softer) {
      prepare_inner_glow_softer_mask(plane, m.width, m.height, size, choke, range, centre);
    } else if (!centre) {
      prepare_layer_style_interior_falloff_mask(plane, m.width, m.height, size, choke);
    } else if (c > 0.0f) {
      prepare_layer_style_interior_falloff_mask(plane, m.width, m.height, size, choke);
      // The falloff is the one used for the edge glow, so a centre glow takes its complement: 0.2
      // at a pixel becomes 0.8.
      for (float& v : plane) {
        v = clamp_unit(1.0f - v);
      }
    } else {
      // Without choke the whole size goes into the blur. The blurred alpha is already high in the
      // centre and falls toward the edge, so it is not inverted.
      blur_mask_in_place(plane, m.width, m.height, blur, 3);
    }
  };
  // The precise technique sets this only when the choke has a growth to apply: a centre glow of
  // size 0 with choke 25 gives 0 x 0.25 = 0 and leaves it false.
  const bool reads_blobs = softer ? soft_mask_radii(size, choke).dilation > kLargestSoftDiscRadius
                                  : c > 0.0f && non_negative(size) * c > 0.0f;
  const auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::inner_glow, index, full, bounds, clipped, bounds,
      mask_placement, whole_blob_mask_maker(full, reads_blobs, true, source, finish));

  EffectPaint paint = record_paint(record, work, DissolveField::inner_glow);
  fill_interior_alphas(paint, layer, pixels, bounds, mask_placement, *entry, mask_rect, opacity,
                       knockout);
  return paint;
}

}  // namespace kestro::render_detail
